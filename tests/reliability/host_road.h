// The plug-in driven as a host drives it: FxPluginMain, then its interfaces only, holding and
// releasing references as a host must.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/contract/fx_interfaces.h"

// One reference, released when the holder goes. Release() returns what the object's own
// Release returned: 0 when that was the last reference and the object is gone.
template <class T>
class Ref {
  public:
    Ref() = default;
    explicit Ref(T* object) : object_(object) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() {
        if (object_ != nullptr)
            object_->Release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T** out() { return &object_; }
    long Release() { return object_ == nullptr ? 0 : std::exchange(object_, nullptr)->Release(); }

  private:
    T* object_ = nullptr;
};

// The types the test host gives its formats: JPG, CR2, MTS.
inline constexpr unsigned kPhotoType = 0x201, kRawType = 0x202, kVideoType = 0x203;

struct SourceInfo {
    std::string path;
    std::string name;
    std::string displayName;
};

// One listed item, its properties as read through IMediaItemProperties.
struct ItemInfo {
    std::string name;
    std::string absName;
    unsigned long size;
    long long time;
    unsigned type;
    Ref<IMediaItem> item;
};

class TestHost {
  public:
    TestHost();  // loads the plug-in and declares the formats
    ~TestHost();

    ISourceManager* manager() const { return manager_.get(); }
    std::vector<SourceInfo> Sources();
    Ref<ISource> Open(const std::string& sourcePath, FxResult& result);
    // Next over every item below the source, reading each item's properties.
    std::vector<ItemInfo> List(ISource* source, eMediaItemType mask = eMediaItemFile);

  private:
    Ref<IFxPlugin> plugin_;
    Ref<ISourceManager> manager_;
};

// Reads every property of the item: what a host shows before it copies.
ItemInfo Describe(Ref<IMediaItem> item, unsigned type);

// Acquire with a counting progress callback.
struct AcquireOutcome {
    FxResult result;
    int progressCalls;
};
AcquireOutcome AcquireItem(IMediaItem* item, const std::string& destination, bool deleteAfter);
