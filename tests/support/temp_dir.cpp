/*
 * Makes a folder with a fresh name under the system's temporary folder, lets tests put files and
 * folders in it, and deletes the whole tree at the end.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <system_error>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "usbsource-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the string holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The folder is opened up before the iterator steps into it. Links are passed over, since
        // the change would reach their target, perhaps outside this tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::WriteFile(const std::string& relative, const std::string& contents) {
    const auto full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << contents;
    return full;
}

std::filesystem::path TempDir::MakeDir(const std::string& relative) {
    const auto full = path_ / relative;
    std::filesystem::create_directories(full);
    return full;
}
