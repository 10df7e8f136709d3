/*
 * Builds media items on real files, runs acquires on them and reads files and folders back for
 * comparison. A listing goes from a declared catch-all format through the enumerator to ItemPtr
 * owners that release the items. The progress callback keeps its results in statics, so they add
 * up across acquires until Reset. The readers report a missing file or folder as empty rather than
 * throwing.
 */
#include "tests/media_transfer/transfer_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/create_media_enumerator.h"
#include "plugin/cusb_manager.h"
#include "tests/support/host_formats.h"
#include "text/transcode.h"

bool ProgressRecord::Record(long& value) {
    ++calls;
    lastValue = value;
    return false;
}

ItemPtr MakeItem(const std::string& folder, const std::string& name, eMediaItemType type) {
    const UString name16 = FromUtf8(name);
    const UString folder16 = FromUtf8(folder);
    return ItemPtr(new CUSBMediaItem(name16.c_str(), folder16.c_str(), 0, 0, type));
}

std::vector<ItemPtr> ListFiles(IEnumMediaItem* listing) {
    std::vector<ItemPtr> items;
    for (;;) {
        CPropMediaItem record{};
        // The record starts zeroed on each round and has its size filled in before Next sees it,
        // as Next gets a pointer to the header alone.
        record.header.propSize = kMediaItemRecordSize;
        if (listing->Next(&record.header) != FX_OK)
            break;
        // The item's reference passes to the ItemPtr without an AddRef, so the ItemPtr's Release
        // is the one that gives it back.
        items.emplace_back(static_cast<CUSBMediaItem*>(record.itemObject));
    }
    // Uses up the caller's reference: the listing must not be touched after this call.
    listing->Release();
    return items;
}

void DeclareAnyFormat() {
    HostFormats any({{u"*", 1}});
    CUSBManager manager;
    manager.SetSupportedFileFormats(&any);
}

std::vector<ItemPtr> ListFilesBelow(const std::string& root) {
    DeclareAnyFormat();
    IEnumMediaItem* listing = nullptr;
    if (CreateMediaItemEnumerator(eMediaItemFile, FromUtf8(root), &listing) != FX_OK)
        return {};
    return ListFiles(listing);
}

FxResult AcquireTo(CUSBMediaItem& item, const std::string& destination, bool deleteAfter) {
    const UString destination16 = FromUtf8(destination);
    return item.Acquire(destination16.c_str(), deleteAfter, &ProgressRecord::Record);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(size_t size, unsigned seed) {
    std::string data(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (auto& byte : data) {
        // Unsigned arithmetic wraps by design. The top byte is taken because the low bits repeat
        // quickly: with an odd factor and an odd addend, bit 0 merely alternates.
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return data;
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Lexically: relative() would resolve a link to what it points to.
        const std::string relative = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory and is_regular_file follow them: a link to a
        // folder would be recorded as a folder.
        if (it->is_symlink(error))
            entries[relative] = "<link>";
        else if (it->is_directory(error))
            entries[relative] = "<folder>";
        else if (it->is_regular_file(error))
            entries[relative] = ReadFile(it->path().string());
        else
            entries[relative] = "<other>";
    }
    return entries;
}
