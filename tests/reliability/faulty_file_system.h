// The real file services with a fault injected at one chosen moment: the test's hooks run
// inside the plug-in's call, between its own checks and the work they guard.
#pragma once

#include <functional>
#include <string>

#include "platform/file_system.h"

class FaultyFileSystem final : public FileSystem {
  public:
    FaultyFileSystem() : real_(Service<FileSystem>::Get()), installed_(this) {}

    // Runs after the walk has delivered `count` entries.
    void AfterEntries(int count, std::function<void()> fault) {
        faultAfter_ = count;
        walkFault_ = std::move(fault);
    }
    // Runs when the copy is asked for, before it starts.
    void BeforeCopy(std::function<void(const std::string& destination)> fault) {
        copyFault_ = std::move(fault);
    }

    void WalkTree(const ItemPlace& start, TreeVisitor& visitor) override;
    std::unique_ptr<OpenFolder> OpenFolderAt(const ItemPlace& folder) override {
        return real_.OpenFolderAt(folder);
    }
    bool ExamineItem(const ItemPlace& item, FileIdentity& identity) override {
        return real_.ExamineItem(item, identity);
    }
    PathState Examine(const std::string& path) override { return real_.Examine(path); }
    std::unique_ptr<SourceItem> OpenSource(const ItemPlace& item,
                                           const FileIdentity& listed) override;
    Removal RemoveItem(const ItemPlace& item, const FileIdentity& listed) override {
        return real_.RemoveItem(item, listed);
    }

  private:
    FileSystem& real_;
    ScopedService<FileSystem> installed_;
    int faultAfter_ = -1;
    std::function<void()> walkFault_;
    std::function<void(const std::string&)> copyFault_;
};
