#include "tests/reliability/faulty_file_system.h"

namespace {

class CountingVisitor final : public TreeVisitor {
  public:
    CountingVisitor(TreeVisitor& inner, int faultAfter, const std::function<void()>& fault)
        : inner_(inner), faultAfter_(faultAfter), fault_(fault) {}
    void Visit(const TreeEntry& entry) override {
        inner_.Visit(entry);
        if (++visited_ == faultAfter_ && fault_)
            fault_();
    }

  private:
    TreeVisitor& inner_;
    int faultAfter_;
    const std::function<void()>& fault_;
    int visited_ = 0;
};

}  // namespace

void FaultyFileSystem::WalkTree(const std::string& root, TreeVisitor& visitor) {
    CountingVisitor counting(visitor, faultAfter_, walkFault_);
    real_.WalkTree(root, counting);
}
