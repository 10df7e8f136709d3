// Acquires every file of a folder into another folder, one media item per file, as a host
// would. Usage: acquire_bench [--delete-after] SOURCE_FOLDER DESTINATION_FOLDER
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "media/cusb_media_item.h"
#include "text/transcode.h"

namespace {

// Entries whose name starts with a dot are left out, which drops . and .. along with hidden files.
// Each name is copied at once, because the next readdir may overwrite the entry. readdir promises
// no order, so the sort makes the acquisition order repeatable. A folder that cannot be opened
// gives an empty list.
std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    const bool deleteAfter = argc == 4 && std::string(argv[1]) == "--delete-after";
    // With four arguments, the program name included, the second must be the flag; otherwise
    // deleteAfter is false, three are expected and the usage text is printed.
    if (argc != (deleteAfter ? 4 : 3)) {
        std::fprintf(stderr, "usage: %s [--delete-after] SOURCE_FOLDER DESTINATION_FOLDER\n",
                     argv[0]);
        return 2;
    }
    const std::string source = argv[argc - 2];
    const std::string destination = argv[argc - 1];
    const UString folder = FromUtf8(source);
    for (const std::string& name : FileNames(source)) {
        const UString name16 = FromUtf8(name);
        const UString target = FromUtf8(destination + "/" + name);
        auto* item = new CUSBMediaItem(name16.c_str(), folder.c_str(), 0, 0, eMediaItemFile);
        const FxResult result = item->Acquire(target.c_str(), deleteAfter, nullptr);
        // Released before the result is checked, so that the failing return gives up the item too.
        item->Release();
        if (result != FX_OK) {
            std::fprintf(stderr, "acquire of %s failed: %lx\n", name.c_str(), result);
            return 1;
        }
    }
    return 0;
}
