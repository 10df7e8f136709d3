#include "plugin/cusb_manager.h"

// Volume scanning arrives with the removable-volumes work.
FxResult CUSBManager::EnumSources(IEnumSource** /*out*/) {
    return FX_E_NOTIMPL;
}

FxResult CUSBManager::CreateSource(const unsigned short* /*identifier*/, ISource** /*out*/) {
    return FX_E_NOTIMPL;
}
