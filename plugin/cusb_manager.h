// The source manager: the one object the host starts from. It keeps no state of its own; the
// static members are process-wide and shared by every manager.
#pragma once

#include "plugin/contract/fx_interfaces.h"
#include "plugin/shared/format_registry.h"
#include "text/export.h"
#include "text/ustring.h"

class CUSBManager final : public IFxPlugin,
                          public ISourceManager,
                          public ISourceManagerCapabilities {
  public:
    CUSBManager() = default;
    ~CUSBManager() = default;
    bool CleanUp() { return true; }

    // IFxBase (shared by all three interfaces)
    bool QueryInterface(long iid, void** out) override;
    long AddRef() override;
    long Release() override;

    // IFxPlugin
    void GetPluginName(unsigned short* buffer, unsigned int size) override;
    int GetPluginType() override { return 3; }
    void GetPluginUID(unsigned char (&uid)[16]) override;
    void OnLoad() override {}
    void OnUnload() override {}

    // ISourceManager
    FxResult Init() override { return FX_OK; }
    FxResult EnumSources(IEnumSource** out) override;
    FxResult CreateSource(const unsigned short* identifier, ISource** out) override;
    FxResult RegisterEventCallbackFunc(ICallbackInterface*, eSourceEventType) override {
        return FX_E_NOTIMPL;
    }
    FxResult UnRegisterEventCallbackFunc(ICallbackInterface*) override { return FX_E_NOTIMPL; }
    FxResult SetSupportedFileFormats(IFileFormat* formats) override;
    FxResult SetApplicationName(const unsigned short* name) override;

    // ISourceManagerCapabilities
    FxResult GetPushPullStatus(eSourceManagerCap& cap) override;
    FxResult GetSourceDetectionStatus(eSourceManagerDetectCap& cap) override;

    FX_EXPORT static const unsigned char m_uidManager[16];
    FX_EXPORT static UString m_strAppName;
    FX_EXPORT static FileFormatList m_lstFileFormats;

  private:
    long m_nRefCount = 1;
};

extern "C" FX_EXPORT bool FxPluginMain(IFxPlugin** out);
FX_EXPORT extern void* p_callbackRoutine;  // exported for the host; the plug-in never uses it
