#include "host/import_plan.h"

#include <sys/stat.h>

#include "host/companions.h"

namespace fs = std::filesystem;

namespace {

bool SafeRelative(std::string_view relative) {
    // Split by hand: path iteration folds "//" and would let "/etc" through as absolute.
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string_view component = relative.substr(start, slash - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

// What stands at the planned target decides. A conflict that an earlier run resolved with a
// numbered name is no conflict: the same file stands beside, and the target moves there.
Decision DecideByTarget(PlannedItem& planned, bool verify) {
    const std::string& source = planned.item->path;
    switch (CompareExisting(planned.target, source, verify)) {
        case ExistingName::Free:
            return Decision::Copy;
        case ExistingName::SameFile:
            return Decision::AlreadyThere;
        case ExistingName::Different:
            if (auto beside = SameFileBeside(planned.target, source, verify)) {
                planned.target = std::move(*beside);
                return Decision::AlreadyThere;
            }
            return Decision::Conflict;
        case ExistingName::Unreadable:
            break;
    }
    planned.why = "the file cannot be read on the card";
    return Decision::Refused;
}

fs::path CompanionTarget(const PlannedItem& companion, const fs::path& mainCopy) {
    return mainCopy.parent_path() / CompanionName(companion.item->name, companion.main->item->name,
                                                  mainCopy.filename().string());
}

// Listing order, with each companion moved right behind its main file.
std::vector<std::pair<std::size_t, std::size_t>> PlanOrder(const std::vector<MediaItem>& items,
                                                           bool companions) {
    const std::vector<std::size_t> mains =
        companions ? FindCompanionMains(items) : std::vector<std::size_t>(items.size(), kNoMain);
    std::vector<std::vector<std::size_t>> followers(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (mains[i] != kNoMain)
            followers[mains[i]].push_back(i);
    }
    std::vector<std::pair<std::size_t, std::size_t>> order;  // item, its main's place in order
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (mains[i] != kNoMain)
            continue;
        const std::size_t place = order.size();
        order.emplace_back(i, kNoMain);
        for (const std::size_t follower : followers[i]) order.emplace_back(follower, place);
    }
    return order;
}

// What the history knows of the file, else what stands at its target, decides.
void Decide(PlannedItem& planned, const ImportSettings& settings, ImportHistory* history,
            const CardIdentity& card) {
    if (history != nullptr && !settings.again) {
        planned.imported =
            history->Find(card, planned.relative, planned.item->size, planned.cardModified);
        if (!planned.imported.empty()) {
            planned.decision = Decision::AlreadyImported;
            return;
        }
    }
    planned.decision = DecideByTarget(planned, settings.verify);
}

void PlanOne(PlannedItem& planned, const std::string& cardRoot, const ImportSettings& settings,
             ImportHistory* history, const CardIdentity& card) {
    const MediaItem& item = *planned.item;
    const auto relative = PathBelowRoot(item.path, cardRoot);
    if (!relative) {
        planned.why = "not below the volume root";
        return;
    }
    planned.relative = *relative;
    struct stat status {};
    if (lstat(item.path.c_str(), &status) == 0)
        planned.cardModified = status.st_mtim.tv_sec;
    if (planned.main != nullptr) {
        if (planned.main->decision == Decision::Refused) {
            planned.why = "its main file " + planned.main->relative + " cannot be imported";
            return;
        }
        planned.target = CompanionTarget(planned, planned.main->target);
    } else {
        // Read once, before the copy: the layout and the report both need it.
        planned.capture = ReadCaptureInfo(item.path, item.modified);
        std::string why;
        const auto below = settings.layout(item, *relative, planned.capture, why);
        if (!below || !SafeRelative(*below)) {
            planned.why = below ? "the layout gave a path outside the destination" : why;
            return;
        }
        planned.target = fs::path(settings.destination) / *below;
    }
    Decide(planned, settings, history, card);
}

// Whether the run will copy the file, as far as the plan can tell: a companion stays when a
// different file holds its main file's name and the policy does not rename.
bool Copies(const PlannedItem& planned, ConflictPolicy policy) {
    const auto copies = [policy](Decision decision) {
        return decision == Decision::Copy ||
               (decision == Decision::Conflict && policy == ConflictPolicy::Rename);
    };
    if (planned.main != nullptr && planned.main->decision == Decision::Conflict &&
        !copies(Decision::Conflict))
        return false;
    return copies(planned.decision);
}

}  // namespace

void ReviewPlan(ImportPlan& plan, const ImportSettings& settings, ImportHistory* history,
                const CardIdentity& card) {
    plan.bytesToCopy = 0;
    for (PlannedItem& planned : plan.items) {
        // A file already there or known stays so: imports add files, they take none away.
        if (planned.decision == Decision::Copy || planned.decision == Decision::Conflict)
            Decide(planned, settings, history, card);
        if (Copies(planned, settings.onConflict))
            plan.bytesToCopy += planned.item->size;
    }
}

void FollowMain(PlannedItem& companion, const ImportSettings& settings) {
    if (companion.main == nullptr || companion.decision == Decision::Refused ||
        companion.decision == Decision::AlreadyImported)
        return;
    const fs::path target = CompanionTarget(companion, companion.main->target);
    if (target == companion.target)
        return;
    companion.target = target;
    companion.decision = DecideByTarget(companion, settings.verify);
}

std::optional<std::string> PathBelowRoot(std::string_view itemPath, std::string_view root) {
    std::string prefix(root);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    if (!itemPath.starts_with(prefix))
        return std::nullopt;
    const std::string_view relative = itemPath.substr(prefix.size());
    if (!SafeRelative(relative))
        return std::nullopt;
    return std::string(relative);
}

ImportPlan PlanImport(std::vector<MediaItem>& items, const std::string& cardRoot,
                      const ImportSettings& settings, ImportHistory* history,
                      const CardIdentity& card) {
    ImportPlan plan;
    // Reserved: companions point at their main file's entry.
    plan.items.reserve(items.size());
    for (const auto& [index, mainPlace] : PlanOrder(items, settings.companions)) {
        PlannedItem& planned = plan.items.emplace_back();
        planned.item = &items[index];
        if (mainPlace != kNoMain)
            planned.main = &plan.items[mainPlace];
        PlanOne(planned, cardRoot, settings, history, card);
        if (Copies(planned, settings.onConflict))
            plan.bytesToCopy += planned.item->size;
    }
    return plan;
}
