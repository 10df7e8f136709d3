#include "plugin/cusb_manager.h"

// The format registry arrives with the media-listing work.
FxResult CUSBManager::SetSupportedFileFormats(IFileFormat* /*formats*/) {
    return FX_E_NOTIMPL;
}
