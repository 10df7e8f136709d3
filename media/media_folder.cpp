/*
 * Builds the shared folder records that pair a folder's bytes with its display text. A folder
 * below another reuses its root string and converts only the path beyond it.
 */
#include "media/media_folder.h"

#include "text/transcode.h"

MediaFolderRef RootFolder(std::string bytes, const UString& text) {
    auto root = std::make_shared<const std::string>(std::move(bytes));
    return std::make_shared<const MediaFolder>(MediaFolder{std::move(root), std::string(), text});
}

MediaFolderRef FolderFromText(const UString& text) {
    return RootFolder(ToUtf8(text), text);
}

MediaFolderRef FolderBelow(const MediaFolder& start, std::string_view below) {
    UString text = start.text;
    if (below.size() > start.below.size()) {
        // From "DCIM" to "DCIM/100" the rest is "/100" and loses its slash; from a root, whose
        // path is empty, there is none to drop.
        std::string_view rest = below.substr(start.below.size());
        if (rest.front() == '/')
            rest.remove_prefix(1);
        if (text.empty() || text.back() != kPathSeparator)
            text += kPathSeparator;
        // "/" is ASCII: converting the parts one by one gives the text of the whole.
        text += FromUtf8(rest);
    }
    return std::make_shared<const MediaFolder>(
        MediaFolder{start.root, std::string(below), std::move(text)});
}

// "a//" becomes "a", and "//" becomes "/".
UString WithoutTrailingSeparator(UString text) {
    while (text.size() > 1 && text.back() == kPathSeparator) text.pop_back();
    return text;
}
