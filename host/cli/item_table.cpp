#include "host/cli/item_table.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kNameBlock = 64 * 1024;

// The byte order of a1+a2 against b1+b2, without joining them.
int ComparePieces(std::string_view a1, std::string_view a2, std::string_view b1,
                  std::string_view b2) {
    std::string_view a = a1;
    std::string_view b = b1;
    bool aLast = false;
    bool bLast = false;
    while (true) {
        if (a.empty() && !aLast) {
            a = a2, aLast = true;
            continue;
        }
        if (b.empty() && !bLast) {
            b = b2, bLast = true;
            continue;
        }
        if (a.empty() || b.empty())
            return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
        const std::size_t common = std::min(a.size(), b.size());
        if (const int order = std::memcmp(a.data(), b.data(), common); order != 0)
            return order;
        a.remove_prefix(common);
        b.remove_prefix(common);
    }
}

int ComparePaths(const ItemTable& tableA, const TableItem& a, const ItemTable& tableB,
                 const TableItem& b) {
    return ComparePieces(tableA.Folder(a), ItemTable::Name(a), tableB.Folder(b),
                         ItemTable::Name(b));
}

// The byte order of a table's folder texts. Items of two folders neither of whose texts begins
// the other's are in their folders' order; only the rest need their whole paths compared.
class FolderOrder {
  public:
    explicit FolderOrder(const std::vector<std::string>& folders)
        : rank_(folders.size()), end_(folders.size()) {
        std::vector<uint32_t> sorted(folders.size());
        for (uint32_t folder = 0; folder < sorted.size(); ++folder) sorted[folder] = folder;
        std::sort(sorted.begin(), sorted.end(),
                  [&folders](uint32_t a, uint32_t b) { return folders[a] < folders[b]; });
        // The texts that begin with one text follow it together: those still open form a chain.
        std::vector<uint32_t> open;
        for (uint32_t rank = 0; rank < sorted.size(); ++rank) {
            const std::string& text = folders[sorted[rank]];
            while (!open.empty() && !text.starts_with(folders[open.back()])) {
                end_[open.back()] = rank;
                open.pop_back();
            }
            rank_[sorted[rank]] = rank;
            open.push_back(sorted[rank]);
        }
        for (const uint32_t folder : open) end_[folder] = static_cast<uint32_t>(sorted.size());
    }

    // -1 or 1 when the folders alone decide; 0 when the whole paths must.
    int Compare(uint32_t a, uint32_t b) const {
        if (Begins(a, b) || Begins(b, a))
            return 0;
        return rank_[a] < rank_[b] ? -1 : 1;
    }

  private:
    // Whether the text of `outer` begins that of `inner`, which sorts after it.
    bool Begins(uint32_t outer, uint32_t inner) const {
        return rank_[inner] > rank_[outer] && rank_[inner] < end_[outer];
    }

    std::vector<uint32_t> rank_;  // by folder index
    std::vector<uint32_t> end_;   // the first rank after the texts that begin with this one
};

ItemTable ListMask(ISource& source, unsigned int mask) {
    ItemTable table;
    table.result =
        ForEachItem(source, mask, [&table](ItemReading& reading) { table.Add(reading); });
    return table;
}

}  // namespace

std::string_view ItemTable::Keep(std::string_view name) {
    if (name.empty())
        return {};
    if (name.size() > blockLeft_) {
        const std::size_t size = std::max(kNameBlock, name.size());
        names_.push_back(std::make_unique_for_overwrite<char[]>(size));
        blockNext_ = names_.back().get();
        blockLeft_ = size;
    }
    std::memcpy(blockNext_, name.data(), name.size());
    const std::string_view kept(blockNext_, name.size());
    blockNext_ += name.size();
    blockLeft_ -= name.size();
    return kept;
}

void ItemTable::Add(const ItemReading& reading) {
    const std::string_view path = reading.path;
    const std::size_t cut = path.rfind('/') + 1;  // 0 without a '/'
    const std::string_view folder = path.substr(0, cut);
    // The enumerator hands out a folder's items together: compare with the last folder only.
    if (folders_.empty() || folders_.back() != folder)
        folders_.emplace_back(folder);
    const std::string_view name = Keep(path.substr(cut));
    const auto slot = static_cast<uint32_t>(order_.size());
    if (slot % kBlockItems == 0)
        blocks_.push_back(std::make_unique_for_overwrite<TableItem[]>(kBlockItems));
    Stored(slot) = {.name = name.data(),
                    .nameLength = static_cast<uint32_t>(name.size()),
                    .folder = static_cast<uint32_t>(folders_.size() - 1),
                    .type = reading.type,
                    .isFolder = false,
                    .size = reading.size,
                    .modified = reading.modified};
    order_.push_back(slot);
}

// std::sort on the slots, ties broken by slot, orders as a stable sort would without the
// stable sort's buffer of a whole table's items.
void ItemTable::SortByPath() {
    const FolderOrder folders(folders_);
    std::sort(order_.begin(), order_.end(), [this, &folders](uint32_t slotA, uint32_t slotB) {
        const TableItem& a = Stored(slotA);
        const TableItem& b = Stored(slotB);
        int order =
            a.folder == b.folder ? Name(a).compare(Name(b)) : folders.Compare(a.folder, b.folder);
        if (order == 0 && a.folder != b.folder)  // one folder's text begins the other's
            order = ComparePaths(*this, a, *this, b);
        return order != 0 ? order < 0 : slotA < slotB;
    });
}

void ItemTable::MarkFolders(const ItemTable& folders) {
    std::size_t folder = 0;
    for (std::size_t index = 0; index < size(); ++index) {
        TableItem& item = (*this)[index];
        while (folder < folders.size() && ComparePaths(folders, folders[folder], *this, item) < 0)
            ++folder;
        item.isFolder =
            folder < folders.size() && ComparePaths(folders, folders[folder], *this, item) == 0;
    }
}

// In path order, as fxhost shows and imports items.
ItemTable ListItemTable(ISource& source, ItemKinds kinds) {
    if (kinds == ItemKinds::Files || kinds == ItemKinds::Folders) {
        ItemTable table =
            ListMask(source, kinds == ItemKinds::Files ? eMediaItemFile : eMediaItemFolder);
        table.SortByPath();
        for (std::size_t index = 0; index < table.size(); ++index)
            table[index].isFolder = kinds == ItemKinds::Folders;
        return table;
    }
    ItemTable all = ListMask(source, eMediaItemFile | eMediaItemFolder);
    ItemTable folders = ListMask(source, eMediaItemFolder);
    if (all.result == FX_OK)
        all.result = folders.result;
    all.SortByPath();
    folders.SortByPath();
    all.MarkFolders(folders);
    return all;
}
