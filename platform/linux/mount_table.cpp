/*
 * Turns mountinfo text into a list of mounts that can be looked up by mount point. Load reads the
 * file with a bound and hands it to Parse, which filters the lines, lets libmount split and decode
 * them, and copies the fields out before the libmount objects are freed. The constructor then
 * works out which mount is on top at each point. A failed read or parse gives nullopt, while
 * content without a usable line gives an empty table.
 */
#include "platform/linux/mount_table.h"

#include <libmount.h>
#include <stdio.h>

#include <memory>

#include "platform/linux/outside_text.h"

namespace {

struct TableDeleter {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterDeleter {
    void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};

// A positive answer tells libmount to skip the bad line and go on.
int SkipMalformedLine(libmnt_table* /*table*/, const char* /*file*/, int /*line*/) {
    return 1;
}

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

// libmount guesses the format from the first line it meets, so a malformed first line would
// make it read the rest as fstab. Only lines that open like mountinfo ("ID PARENT ...") reach
// it.
bool OpensLikeMountInfo(std::string_view line) {
    // "36 35 98:0 /" passes: the digits end at index 2 and again at 5, each time before a space.
    // "/dev/sda1 / ext4" fails at once, since no digit moves `i` off `start`.
    size_t i = 0;
    for (int number = 0; number < 2; ++number) {
        const size_t start = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        if (i == start || i >= line.size() || line[i] != ' ')
            return false;
        ++i;
    }
    return true;
}

std::string MountInfoLines(std::string_view content) {
    std::string kept;
    kept.reserve(content.size());
    while (!content.empty()) {
        const size_t end = content.find('\n');
        const std::string_view line = content.substr(0, end);
        // A NUL would end the line early for C string code, so such a line is dropped whole.
        if (OpensLikeMountInfo(line) && line.find('\0') == std::string_view::npos) {
            kept.append(line);
            kept.push_back('\n');
        }
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    }
    return kept;
}

std::string TextOrEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

std::optional<MountTable> MountTable::Load(const std::filesystem::path& mountinfo) {
    // Generous: a machine with tens of thousands of mounts has a few megabytes.
    constexpr size_t kLimit = 64 << 20;
    const std::optional<std::string> content = ReadBoundedFile(mountinfo, kLimit);
    if (!content)
        return std::nullopt;
    return Parse(*content);
}

std::optional<MountTable> MountTable::Parse(std::string_view content) {
    std::string lines = MountInfoLines(content);
    if (lines.empty())
        return MountTable({});
    // fmemopen reads from `lines` in place, so the buffer must outlive the stream; being declared
    // first, it is destroyed last.
    const std::unique_ptr<FILE, FileCloser> stream(fmemopen(lines.data(), lines.size(), "r"));
    const std::unique_ptr<libmnt_table, TableDeleter> table(mnt_new_table());
    const std::unique_ptr<libmnt_iter, IterDeleter> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (stream == nullptr || table == nullptr || iter == nullptr)
        return std::nullopt;
    mnt_table_set_parser_errcb(table.get(), SkipMalformedLine);
    if (mnt_table_parse_stream(table.get(), stream.get(), "mountinfo") != 0)
        return std::nullopt;

    std::vector<MountEntry> entries;
    libmnt_fs* fs = nullptr;
    // `fs` is borrowed from the table and must not be freed here.
    while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
        entries.push_back(MountEntry{TextOrEmpty(mnt_fs_get_target(fs)),
                                     TextOrEmpty(mnt_fs_get_source(fs)),
                                     TextOrEmpty(mnt_fs_get_fstype(fs)), mnt_fs_get_devno(fs)});
    }
    return MountTable(std::move(entries));
}

MountTable::MountTable(std::vector<MountEntry> entries) : entries_(std::move(entries)) {
    topIndex_.reserve(entries_.size());
    // A later entry overwrites an earlier one: with /mnt at 0 and 2 and / at 1, the map holds /mnt
    // at 2 and / at 1, so `visible_` becomes /, /mnt.
    for (size_t i = 0; i < entries_.size(); ++i) topIndex_[entries_[i].mountPoint] = i;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (topIndex_[entries_[i].mountPoint] == i)
            visible_.push_back(entries_[i].mountPoint);
    }
}

// The pointer leads into `entries_` and lives no longer than they do.
const MountEntry* MountTable::TopEntry(const std::string& mountPoint) const {
    const auto found = topIndex_.find(mountPoint);
    return found != topIndex_.end() ? &entries_[found->second] : nullptr;
}
