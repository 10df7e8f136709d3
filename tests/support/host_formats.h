// The host's side of format declaration in tests and benchmarks: an IFileFormat that delivers
// a fixed list after ResetFormats, then answers 1.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/contract/fx_interfaces.h"

struct DeclaredFormat {
    std::u16string extension;  // at most 7 units
    unsigned int type;
};

// The host's IFileFormat: delivers its formats after ResetFormats, then answers 1.
class HostFormats final : public IFileFormat {
  public:
    explicit HostFormats(std::vector<DeclaredFormat> formats) : formats_(std::move(formats)) {}

    bool QueryInterface(long, void**) override { return false; }
    long AddRef() override { return 0; }
    long Release() override { return 0; }
    long ResetFormats() override {
        next_ = 0;
        return 0;
    }
    long Reserved5() override { return 0; }
    long Reserved6() override { return 0; }
    long Reserved7() override { return 0; }
    long NextFormat(CProp* record) override {
        if (next_ == formats_.size())
            return 1;
        auto* format = reinterpret_cast<CPropFileFormat*>(record);
        const DeclaredFormat& declared = formats_[next_++];
        for (size_t i = 0; i < 8; ++i)
            format->formatExt[i] = i < declared.extension.size() ? declared.extension[i] : 0;
        format->formatType = declared.type;
        return 0;
    }

  private:
    std::vector<DeclaredFormat> formats_;
    size_t next_ = 0;
};
