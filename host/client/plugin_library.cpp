/*
 * Loads the plug-in with dlopen, gets its root object from the entry function and the source
 * manager from that object, then hands the manager the application name and the formats. The
 * library handle and both references share one owner, which gives them back in the reverse order
 * of loading.
 */
#include "host/client/plugin_library.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>

#include "host/client/host_file_format.h"
#include "host/client/utf16_text.h"

namespace {

using EntryFunction = bool (*)(IFxPlugin**);

constexpr const char* kEntryName = "FxPluginMain";

}  // namespace

std::string DefaultPluginPath() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // A bare name without a slash leaves the search to dlopen's usual library paths.
    if (error)
        return "libusbsource.so";
    return (executable.parent_path() / "libusbsource.so").string();
}

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = fmt::format("cannot load the library: {}", dlerror());
        return nullptr;
    }
    // Ownership starts here, so each early return below also closes the handle.
    std::unique_ptr<PluginLibrary> library(new PluginLibrary(handle));
    auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, kEntryName));
    if (entry == nullptr) {
        error = fmt::format("{} does not export {}: not a source plug-in", path, kEntryName);
        return nullptr;
    }
    if (!entry(library->plugin_.out()) || !library->plugin_) {
        error = fmt::format("{} of {} gave no plug-in object", kEntryName, path);
        return nullptr;
    }
    if (!library->plugin_->QueryInterface(kIidSourceManager, library->manager_.out_void()) ||
        !library->manager_) {
        error = fmt::format("the plug-in in {} offers no source manager", path);
        return nullptr;
    }
    return library;
}

PluginLibrary::~PluginLibrary() {
    // Every object goes back before the code that implements it is unloaded.
    manager_.reset();
    plugin_.reset();
    // The members' own destructors run after this; both references must be null by now, or Release
    // would be called in unloaded code.
    dlclose(handle_);
}

FxResult PluginLibrary::Introduce(const std::string& applicationName,
                                  const std::vector<HostFormat>& formats) {
    // A name that is not valid UTF-8 falls back to "fxhost".
    const auto name = ToUtf16(applicationName).value_or(u"fxhost");
    if (FxResult result = manager_->SetApplicationName(Units(name)); result != FX_OK) {
        return result;
    }
    HostFileFormat enumerator(formats);
    return manager_->SetSupportedFileFormats(&enumerator);
}
