// Holds the one reference that the host received for a library object and releases it when
// the holder goes away.
#pragma once

#include <utility>

template <typename Interface>
class FxRef {
  public:
    FxRef() = default;
    explicit FxRef(Interface* object) : object_(object) {}
    ~FxRef() { reset(); }
    FxRef(FxRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    FxRef& operator=(FxRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    FxRef(const FxRef&) = delete;
    FxRef& operator=(const FxRef&) = delete;

    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // For out-parameters: drops what is held and lends the slot.
    Interface** out() {
        reset();
        return &object_;
    }
    void** out_void() { return reinterpret_cast<void**>(out()); }

    void reset() {
        if (object_ != nullptr)
            std::exchange(object_, nullptr)->Release();
    }

  private:
    Interface* object_ = nullptr;
};
