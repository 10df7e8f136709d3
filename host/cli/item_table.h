// The media items of a source as fxhost list shows them, in path order. It keeps no item
// objects, stores each folder's path once and the items in fixed blocks, so that a card of
// 100,000 items stays small while the library still holds its own listing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/client/media_listing.h"

struct TableItem {
    const char* name;  // the path after its folder's text
    uint32_t nameLength;
    uint32_t folder;  // index of the folder's text
    unsigned int type;
    bool isFolder;
    uint64_t size;
    int64_t modified;  // seconds since 1970
};

class ItemTable {
  public:
    FxResult result = FX_OK;

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    // The items in path order once sorted, in the order added until then.
    const TableItem& operator[](std::size_t index) const { return Stored(order_[index]); }
    TableItem& operator[](std::size_t index) { return Stored(order_[index]); }

    // A path is the folder's text (up to and including its last '/') followed by the name.
    std::string_view Folder(const TableItem& item) const { return folders_[item.folder]; }
    static std::string_view Name(const TableItem& item) { return {item.name, item.nameLength}; }

    void Add(const ItemReading& reading);
    // Byte order of the whole paths, as std::string compares them; equal paths keep the order
    // in which they were added.
    void SortByPath();
    // Marks the items that `folders`, sorted as this table, also holds.
    void MarkFolders(const ItemTable& folders);

  private:
    // Fixed blocks: the table grows without a copy of itself while the library still holds
    // its own listing, which is when the memory peaks.
    static constexpr std::size_t kBlockItems = 1024;

    const TableItem& Stored(uint32_t slot) const {
        return blocks_[slot / kBlockItems][slot % kBlockItems];
    }
    TableItem& Stored(uint32_t slot) { return blocks_[slot / kBlockItems][slot % kBlockItems]; }
    std::string_view Keep(std::string_view name);

    std::vector<std::unique_ptr<TableItem[]>> blocks_;  // never moved while growing
    std::vector<uint32_t> order_;                       // slots in blocks_, sorted by path
    std::vector<std::string> folders_;
    std::vector<std::unique_ptr<char[]>> names_;  // in blocks, so none moves while growing
    std::size_t blockLeft_ = 0;
    char* blockNext_ = nullptr;
};

ItemTable ListItemTable(ISource& source, ItemKinds kinds);
