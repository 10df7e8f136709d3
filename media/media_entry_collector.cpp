#include "media/media_entry_collector.h"

#include "platform/system_log.h"
#include "plugin/shared/format_registry.h"
#include "text/transcode.h"

MediaEntryCollector::MediaEntryCollector(eMediaItemType typeMask, MediaEntryList& entries)
    : typeMask_(typeMask), entries_(entries) {}

void MediaEntryCollector::Visit(const TreeEntry& entry) {
    if (!entry.attributesRead) {
        LogLine("File Attributes Not found");
        return;
    }
    const eMediaItemType kind = entry.isFolder ? eMediaItemFolder : eMediaItemFile;
    if ((kind & typeMask_) == 0)
        return;
    eMediaItemType type = eMediaItemUnknown;
    if (!Classify(entry.name, type))
        return;
    entries_.push_back(MediaEntry{FromUtf8(entry.name), FolderText(entry.folder), UString(),
                                  entry.modificationSeconds, entry.size, type});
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

const std::shared_ptr<const UString>& MediaEntryCollector::FolderText(std::string_view folder) {
    if (!folderText_ || folder != folderUtf8_) {
        folderUtf8_.assign(folder);
        folderText_ = std::make_shared<const UString>(FromUtf8(folder));
    }
    return folderText_;
}
