#include "host/import_plan.h"

#include <sys/stat.h>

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

Decision FromExisting(ExistingName existing, PlannedItem& planned) {
    switch (existing) {
        case ExistingName::Free:
            return Decision::Copy;
        case ExistingName::SameFile:
            return Decision::AlreadyThere;
        case ExistingName::Different:
            return Decision::Conflict;
        case ExistingName::Unreadable:
            break;
    }
    planned.why = "the file cannot be read on the card";
    return Decision::Refused;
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
    std::string why;
    const auto below = settings.layout(item, *relative, why);
    if (!below || !SafeRelative(*below)) {
        planned.why = below ? "the layout gave a path outside the destination" : why;
        return;
    }
    planned.target = fs::path(settings.destination) / *below;
    struct stat status {};
    if (lstat(item.path.c_str(), &status) == 0)
        planned.cardModified = status.st_mtim.tv_sec;
    if (history != nullptr && !settings.again) {
        planned.imported = history->Find(card, *relative, item.size, planned.cardModified);
        if (!planned.imported.empty()) {
            planned.decision = Decision::AlreadyImported;
            return;
        }
    }
    planned.decision =
        FromExisting(CompareExisting(planned.target, item.path, settings.verify), planned);
}

}  // namespace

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
    plan.items.reserve(items.size());
    for (auto& item : items) {
        PlannedItem& planned = plan.items.emplace_back();
        planned.item = &item;
        PlanOne(planned, cardRoot, settings, history, card);
        const bool copies =
            planned.decision == Decision::Copy || (planned.decision == Decision::Conflict &&
                                                   settings.onConflict == ConflictPolicy::Rename);
        if (copies)
            plan.bytesToCopy += item.size;
    }
    return plan;
}
