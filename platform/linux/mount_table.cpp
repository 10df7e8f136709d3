// platform/linux/: the only place that calls the operating system.
#include "platform/linux/mount_table.h"

#include <libmount.h>

#include <memory>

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

std::string TextOrEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

std::optional<MountTable> MountTable::Load(const std::filesystem::path& mountinfo) {
    const std::unique_ptr<libmnt_table, TableDeleter> table(mnt_new_table());
    const std::unique_ptr<libmnt_iter, IterDeleter> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (table == nullptr || iter == nullptr)
        return std::nullopt;
    mnt_table_set_parser_errcb(table.get(), SkipMalformedLine);
    if (mnt_table_parse_file(table.get(), mountinfo.c_str()) != 0)
        return std::nullopt;

    std::vector<MountEntry> entries;
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
        entries.push_back(MountEntry{TextOrEmpty(mnt_fs_get_target(fs)),
                                     TextOrEmpty(mnt_fs_get_source(fs)),
                                     TextOrEmpty(mnt_fs_get_fstype(fs))});
    }
    return MountTable(std::move(entries));
}

MountTable::MountTable(std::vector<MountEntry> entries) : entries_(std::move(entries)) {
    topIndex_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) topIndex_[entries_[i].mountPoint] = i;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (topIndex_[entries_[i].mountPoint] == i)
            visible_.push_back(entries_[i].mountPoint);
    }
}

const MountEntry* MountTable::TopEntry(const std::string& mountPoint) const {
    const auto found = topIndex_.find(mountPoint);
    return found != topIndex_.end() ? &entries_[found->second] : nullptr;
}
