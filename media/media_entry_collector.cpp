#include "media/media_entry_collector.h"

#include "platform/system_log.h"
#include "plugin/shared/format_registry.h"
#include "text/transcode.h"

MediaEntryCollector::MediaEntryCollector(eMediaItemType typeMask, const MediaFolder& start,
                                         MediaEntryList& entries)
    : typeMask_(typeMask), start_(start), entries_(entries) {}

void MediaEntryCollector::Visit(const TreeEntry& entry) {
    if (!entry.attributesRead) {
        LogLine("File Attributes Not found");
        return;
    }
    const eMediaItemType kind = entry.isFolder() ? eMediaItemFolder : eMediaItemFile;
    if ((kind & typeMask_) == 0)
        return;
    eMediaItemType type = eMediaItemUnknown;
    if (!Classify(entry.name, type))
        return;
    // The text is the transcoder's; every later call uses the bytes and the identity.
    entries_.push_back(MediaEntry{FromUtf8(entry.name), FolderOf(entry.folder), UString(),
                                  entry.identity.modifiedSeconds, entry.identity.size, type,
                                  std::string(entry.name), entry.identity});
}

// Matches the name's extension (the text after its last ".") without converting the whole
// name; "." is ASCII, so the converted extension equals the extension of the converted name.
bool MediaEntryCollector::Classify(std::string_view name, eMediaItemType& type) {
    const size_t dot = name.rfind('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    extension_.resize(extension.size() + 1);
    const unsigned int bytes = ptucsmbstowcs(extension_.data(), extension.data(),
                                             static_cast<unsigned int>(extension.size()));
    extension_.resize(bytes / 2 - 1);
    return MatchFormatExtension(extension_.c_str(), type);
}

const MediaFolderRef& MediaEntryCollector::FolderOf(std::string_view below) {
    if (!folder_ || below != folder_->below)
        folder_ = FolderBelow(start_, below);
    return folder_;
}
