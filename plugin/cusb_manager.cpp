/*
 * Creates the manager, hands out its three interfaces and answers the host's identity, capability
 * and setup calls. FxPluginMain gives the host its first reference, and QueryInterface leads from
 * there to the other interfaces, which share one reference count. The format list and the
 * application name are static, so they outlive any single manager. Declared formats go through the
 * format registry, which reaches the list by DeclaredFormats.
 */
#include "plugin/cusb_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugin/shared/plugin_identity.h"
#include "plugin/shared/reference_count.h"
#include "text/transcode.h"
#include "text/ucs_primitives.h"

// Until the host declares its formats the list holds 30 empty entries of type 0: a name
// without an extension matches, every other name is left out.
FileFormatList CUSBManager::m_lstFileFormats(30, FileFormatEntry{UString(), eMediaItemType{0}});
UString CUSBManager::m_strAppName;

// Constant-initialised from the one definition of the identifier, element by element (an array
// cannot be initialised from another).
const unsigned char CUSBManager::m_uidManager[16] = {
    kPluginUid[0],  kPluginUid[1],  kPluginUid[2],  kPluginUid[3], kPluginUid[4],  kPluginUid[5],
    kPluginUid[6],  kPluginUid[7],  kPluginUid[8],  kPluginUid[9], kPluginUid[10], kPluginUid[11],
    kPluginUid[12], kPluginUid[13], kPluginUid[14], kPluginUid[15]};

FileFormatList& DeclaredFormats() {
    return CUSBManager::m_lstFileFormats;
}

void* p_callbackRoutine = nullptr;

namespace {

constexpr char kPluginName[] = "ZAD Oredezo Zovedud";
constexpr unsigned int kWorkingUnits = 260;
constexpr int kAppNameLimit = 254;

}  // namespace

// The new object starts with a count of 1, which is the caller's reference, so no AddRef is
// needed.
bool FxPluginMain(IFxPlugin** out) {
    *out = new CUSBManager();
    return true;
}

bool CUSBManager::QueryInterface(long iid, void** out) {
    IFxBase* found = nullptr;
    switch (iid) {
        case kIidFxPlugin:
            // Each base has its own table of slots, so the cast picks the address that matches the
            // requested interface; one plain `this` for all three would lead the host to wrong
            // slots.
            found = static_cast<IFxPlugin*>(this);
            break;
        case kIidDefault:
        case kIidSourceManager:
            found = static_cast<ISourceManager*>(this);
            break;
        case kIidSourceManagerCapabilities:
            found = static_cast<ISourceManagerCapabilities*>(this);
            break;
        default:
            *out = nullptr;
            return false;
    }
    *out = found;
    found->AddRef();
    return true;
}

long CUSBManager::AddRef() {
    return AddReference(m_nRefCount);
}

long CUSBManager::Release() {
    return ReleaseReference(this, m_nRefCount);
}

void CUSBManager::GetPluginName(unsigned short* buffer, unsigned int size) {
    if (buffer == nullptr)
        return;
    const unsigned int length = sizeof(kPluginName) - 1;
    // The extra unit stays zero and ends the name: 19 characters make a vector of 20 units.
    std::vector<unsigned short> name(length + 1);
    UTF8ToUTF16HostEndian(reinterpret_cast<const unsigned char*>(kPluginName), length, name.data());
    // Limiting the size before the cast keeps a huge unsigned value from becoming a negative int.
    ptucsncpy(buffer, name.data(), static_cast<int>(std::min(size, kWorkingUnits)));
}

void CUSBManager::GetPluginUID(unsigned char (&uid)[16]) {
    std::memcpy(uid, m_uidManager, sizeof m_uidManager);
}

FxResult CUSBManager::SetSupportedFileFormats(IFileFormat* formats) {
    if (formats == nullptr)
        return FX_E_INVALIDARG;
    ReplaceDeclaredFormats(*formats);
    return FX_OK;
}

FxResult CUSBManager::SetApplicationName(const unsigned short* name) {
    unsigned short working[kWorkingUnits] = {};
    ptucsncpy(working, name, kAppNameLimit);
    // Keep the text before the first ASCII digit (a version number, typically).
    int end = 0;
    // "Photo 12" stops at index 6 and keeps "Photo " with its space; a name that starts with a
    // digit leaves an empty text.
    while (end < kAppNameLimit && working[end] != 0 &&
           !(working[end] >= '0' && working[end] <= '9'))
        ++end;
    m_strAppName.assign(working, end);
    return FX_OK;
}

FxResult CUSBManager::GetPushPullStatus(eSourceManagerCap& cap) {
    cap = eSourceManagerCap{3};
    return FX_OK;
}

FxResult CUSBManager::GetSourceDetectionStatus(eSourceManagerDetectCap& cap) {
    cap = eSourceManagerDetectCap{0};
    return FX_OK;
}
