// The library as a host meets it: loaded with dlopen, entered through FxPluginMain, driven
// through its source manager. Releases what it received and unloads when it goes away.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/client/fx_ref.h"
#include "host/client/host_formats.h"
#include "plugin/contract/fx_interfaces.h"

class PluginLibrary {
  public:
    // nullptr with `error` saying what went wrong and what to do.
    static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string& error);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    ISourceManager& manager() { return *manager_.get(); }

    // Tells the library who is calling and which files are media.
    FxResult Introduce(const std::string& applicationName, const std::vector<HostFormat>& formats);

  private:
    explicit PluginLibrary(void* handle) : handle_(handle) {}

    void* handle_;
    FxRef<IFxPlugin> plugin_;
    FxRef<ISourceManager> manager_;
};

// libusbsource.so in the folder of the running executable.
std::string DefaultPluginPath();
