// fxhost's side of SetSupportedFileFormats: hands the library one format per NextFormat.
// The object lives on the host's stack for the call; the library takes no reference.
#pragma once

#include <cstddef>
#include <vector>

#include "host/client/host_formats.h"
#include "plugin/contract/fx_interfaces.h"

class HostFileFormat final : public IFileFormat {
  public:
    explicit HostFileFormat(const std::vector<HostFormat>& formats) : formats_(formats) {}

    bool QueryInterface(long iid, void** out) override;
    long AddRef() override { return 0; }
    long Release() override { return 0; }
    long ResetFormats() override;
    long Reserved5() override { return 0; }
    long Reserved6() override { return 0; }
    long Reserved7() override { return 0; }
    long NextFormat(CProp* record) override;

  private:
    const std::vector<HostFormat>& formats_;
    std::size_t next_ = 0;
};
