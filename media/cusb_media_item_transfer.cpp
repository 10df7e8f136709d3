#include <string>

#include "media/cusb_media_item.h"
#include "platform/file_system.h"
#include "platform/system_log.h"
#include "text/transcode.h"
#include "text/ucs_primitives.h"

namespace {

// The parent folder is sought in a working copy of this many units; longer destinations have
// their parent taken from that copy, while the existence test and the copy use them whole.
constexpr int kWorkingCopyUnits = 260;

// Text before the last "/" of the working copy; the whole working copy when that "/" is the
// first unit or there is none (the caller then finds no such folder).
UString DestinationParent(const unsigned short* destination) {
    unsigned short working[kWorkingCopyUnits];
    ptucsncpy(working, destination, kWorkingCopyUnits);
    int length = 0;
    int lastSlash = -1;
    for (; length < kWorkingCopyUnits && working[length] != 0; ++length) {
        if (working[length] == kPathSeparator)
            lastSlash = length;
    }
    return UString(working, lastSlash > 0 ? lastSlash : length);
}

}  // namespace

FxResult CUSBMediaItem::Acquire(const unsigned short* destination, bool deleteAfter,
                                FxProgressCallback progress) {
    if (IsFolderItem())
        return FX_E_NOTIMPL;
    if (destination == nullptr)
        return FX_E_BADDEST;
    FileSystem& files = Service<FileSystem>::Get();
    const std::string target = ToUtf8(UString(destination));
    // An existing destination is never overwritten.
    const PathState existing = files.Examine(target);
    if (existing.exists)
        return existing.isFolder ? FX_E_BADDEST : FX_E_EXISTS;
    if (!files.Examine(ToUtf8(DestinationParent(destination))).exists)
        return FX_E_BADDEST;
    // The listed file, opened by its own bytes: a name that holds another file now, or that
    // is reached only through a link, is not found.
    const std::unique_ptr<SourceItem> source =
        m_identityKnown ? files.OpenSource(Place(), m_identity) : nullptr;
    if (source == nullptr)
        return FX_E_NOTFOUND;

    // The source may be deleted only once its copy has been read back from the medium.
    const CopyCheck check = deleteAfter ? CopyCheck::VerifiedOnMedium : CopyCheck::Complete;
    const FxResult result = source->CopyTo(target, check) ? FX_OK : FX_E_FAIL;
    if (progress != nullptr) {
        long percent = 100;
        progress(percent);  // its answer changes nothing
    }
    if (result == FX_OK && deleteAfter)
        return RemoveAfterCopy(*source);
    return result;
}

// Removes what was copied, from the descriptor the copy read: a name that no longer holds the
// copied file, or a file that changed since its copy began, is kept and the move fails.
FxResult CUSBMediaItem::RemoveAfterCopy(SourceItem& source) {
    switch (source.RemoveCopied()) {
        case Removal::Removed:
            return FX_OK;
        case Removal::Changed:
            return FX_E_FAIL;
        case Removal::Refused:
            break;
    }
    LogLine("Error removing file at path: " + ShownPath());
    return FX_E_ACCESS;
}

FxResult CUSBMediaItem::Delete() {
    if (IsFolderItem())
        return FX_E_NOTIMPL;
    // A file that is already gone, or that the name no longer holds unchanged, is kept and
    // reported like a refusal.
    if (m_identityKnown &&
        Service<FileSystem>::Get().RemoveItem(Place(), m_identity) == Removal::Removed)
        return FX_OK;
    LogLine("Error removing file at path: " + ShownPath());
    return FX_E_ACCESS;
}
