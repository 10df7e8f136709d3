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

    bool FileSize(const std::string& path, uint64_t& size) override {
        return real_.FileSize(path, size);
    }
    void WalkTree(const std::string& root, TreeVisitor& visitor) override;
    PathState Examine(const std::string& path) override { return real_.Examine(path); }
    bool CopyItem(const std::string& source, const std::string& destination,
                  CopyCheck check) override {
        if (copyFault_)
            copyFault_(destination);
        return real_.CopyItem(source, destination, check);
    }
    bool IsDeletable(const std::string& path) override { return real_.IsDeletable(path); }
    bool RemoveItem(const std::string& path) override { return real_.RemoveItem(path); }

  private:
    FileSystem& real_;
    ScopedService<FileSystem> installed_;
    int faultAfter_ = -1;
    std::function<void()> walkFault_;
    std::function<void(const std::string&)> copyFault_;
};
