/*
 * Wraps the real file services so that a test's hook runs in the middle of a walk or just before a
 * copy. WalkTree puts a counting visitor between the real walk and the caller's visitor, and
 * OpenSource wraps the opened item; the results of the real calls are passed on unchanged.
 */
#include "tests/reliability/faulty_file_system.h"

namespace {

class CountingVisitor final : public TreeVisitor {
  public:
    CountingVisitor(TreeVisitor& inner, int faultAfter, const std::function<void()>& fault)
        : inner_(inner), faultAfter_(faultAfter), fault_(fault) {}
    void Visit(const TreeEntry& entry) override {
        inner_.Visit(entry);
        // Fires at most once a walk, after the inner visitor has had the entry: with 3, between
        // the third and the fourth. The default of -1 never matches, as the count starts at 1.
        if (++visited_ == faultAfter_ && fault_)
            fault_();
    }

  private:
    TreeVisitor& inner_;
    int faultAfter_;
    const std::function<void()>& fault_;
    int visited_ = 0;
};

// Runs the copy fault when the copy is asked for.
class FaultySource final : public SourceItem {
  public:
    FaultySource(std::unique_ptr<SourceItem> real,
                 const std::function<void(const std::string&)>& fault)
        : real_(std::move(real)), fault_(fault) {}
    bool CopyTo(const std::string& destination, CopyCheck check) override {
        if (fault_)
            fault_(destination);
        return real_->CopyTo(destination, check);
    }
    Removal RemoveCopied() override { return real_->RemoveCopied(); }

  private:
    std::unique_ptr<SourceItem> real_;
    // Refers to the file system's own hook, so this item must not outlive the FaultyFileSystem
    // that opened it.
    const std::function<void(const std::string&)>& fault_;
};

}  // namespace

std::unique_ptr<SourceItem> FaultyFileSystem::OpenSource(const ItemPlace& item,
                                                         const FileIdentity& listed) {
    auto real = real_.OpenSource(item, listed);
    if (real == nullptr)
        return real;
    return std::make_unique<FaultySource>(std::move(real), copyFault_);
}

void FaultyFileSystem::WalkTree(const ItemPlace& start, TreeVisitor& visitor) {
    CountingVisitor counting(visitor, faultAfter_, walkFault_);
    real_.WalkTree(start, counting);
}
