#include "host/import/import_plan.h"

#include <sys/stat.h>

#include <algorithm>

#include "host/card/companions.h"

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

fs::path CompanionTarget(const PlannedItem& companion, const fs::path& mainCopy) {
    return mainCopy.parent_path() / CompanionName(companion.item->name, companion.main->item->name,
                                                  mainCopy.filename().string());
}

// The member's name when its main file is named `mainName`.
fs::path NameBeside(const PlannedItem& member, const fs::path& mainName) {
    return member.main == nullptr ? mainName : CompanionTarget(member, mainName);
}

// Whether its group's placement decides where the file goes: a refused file and one the
// history knows stay as they are.
bool Placed(const PlannedItem& member) {
    return member.decision != Decision::Refused && member.decision != Decision::AlreadyImported;
}

void Refuse(PlannedItem& member, std::string why) {
    member.decision = Decision::Refused;
    member.why = std::move(why);
}

void RefuseCompanions(const PlannedItem& main) {
    for (PlannedItem* companion : main.companions) {
        if (Placed(*companion))
            Refuse(*companion, "its main file " + main.relative + " cannot be imported");
    }
}

ExistingName Look(const PlannedItem& member, const fs::path& name, bool verify,
                  const std::set<fs::path>& claimed) {
    // What this dry run would have copied there stands there in the real run.
    if (claimed.contains(name))
        return ExistingName::Different;
    // The card file through its own entry: its shown name may be another file's.
    const OpenCardFile file =
        member.card->Open(member.relative, member.item->size, member.item->modified);
    const ComparedFile source{member.item->size, member.cardModified, file.fd.get()};
    const ExistingName found = CompareExisting(name, source, verify);
    // A card file that cannot be opened by its entry (several show as its name, or it changed
    // since) cannot be compared: its size and time prove no sameness (its twin's copy may have
    // them), and Acquire reaches it by its item.
    if ((found == ExistingName::Unreadable || found == ExistingName::SameFile) && !file.valid())
        return ExistingName::Different;
    return found;
}

struct Standing {
    ExistingName state;
    fs::path at;  // where a different file stands
};

// What stands at `name`, and in each backup folder under the same name: the backups take the
// names DEST_DIR does, so a different file in one keeps the group away from that stem too.
Standing LookEverywhere(const PlannedItem& member, const fs::path& name,
                        const ImportSettings& settings, const std::set<fs::path>& claimed) {
    const ExistingName state = Look(member, name, settings.verify, claimed);
    if (state == ExistingName::Different || state == ExistingName::Unreadable)
        return {state, name};
    for (const auto& root : settings.backups) {
        const fs::path copy = fs::path(root) / name.lexically_relative(settings.destination);
        // A backup folder that cannot hold the copy at all fails it there, with its own cause.
        struct stat status {};
        if (lstat(copy.c_str(), &status) != 0)
            continue;
        // Never replaced either way: what cannot be compared there counts as different.
        const ExistingName there = Look(member, copy, settings.verify, {});
        if (there == ExistingName::Different || there == ExistingName::Unreadable)
            return {ExistingName::Different, copy};
    }
    return {state, {}};
}

// What stands at each member's name when the main file is named `mainName`. A member whose card
// file cannot be read is refused and dropped from `group` (all of it, when that is the main
// file); false then.
bool LookAtStem(std::vector<PlannedItem*>& group, const fs::path& mainName,
                const ImportSettings& settings, const std::set<fs::path>& claimed,
                std::vector<Standing>& states) {
    states.clear();
    for (PlannedItem* member : group)
        states.push_back(LookEverywhere(*member, NameBeside(*member, mainName), settings, claimed));
    bool allRead = true;
    for (std::size_t i = group.size(); i-- > 0;) {
        if (states[i].state != ExistingName::Unreadable)
            continue;
        allRead = false;
        Refuse(*group[i], "the file cannot be read on the card");
        if (i == 0) {
            RefuseCompanions(*group[0]);
            group.clear();
            return false;
        }
        group.erase(group.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return allRead;
}

// The group goes where its main file is named `mainName`; `moved`: away from the layout's
// names, because of the different files found there.
void Settle(const std::vector<PlannedItem*>& group, const fs::path& mainName,
            const std::vector<Standing>& states, bool moved) {
    fs::path groupTaken;
    for (const PlannedItem* member : group) {
        if (!member->taken.empty()) {
            groupTaken = member->taken;
            break;
        }
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        PlannedItem& member = *group[i];
        member.target = NameBeside(member, mainName);
        if (moved) {
            member.decision = Decision::Conflict;
            if (member.taken.empty())
                member.taken = groupTaken;
        } else {
            member.decision =
                states[i].state == ExistingName::SameFile ? Decision::AlreadyThere : Decision::Copy;
            member.taken.clear();
        }
    }
}

// The history knows the main file: its companions go beside the copy it recorded in DEST_DIR
// (else where the layout puts it), or nowhere, as that copy does not move.
void PlaceBesideRecordedCopy(const PlannedItem& main, const ImportSettings& settings,
                             const std::set<fs::path>& claimed) {
    fs::path copy = main.base;
    for (const auto& record : main.imported) {
        if (PathBelowRoot(record.destination, settings.destination)) {
            copy = record.destination;
            break;
        }
    }
    for (PlannedItem* companion : main.companions) {
        if (!Placed(*companion))
            continue;
        companion->target = CompanionTarget(*companion, copy);
        companion->taken.clear();
        switch (Look(*companion, companion->target, settings.verify, claimed)) {
            case ExistingName::Free:
                companion->decision = Decision::Copy;
                break;
            case ExistingName::SameFile:
                companion->decision = Decision::AlreadyThere;
                break;
            case ExistingName::Different:
                companion->decision = Decision::Conflict;
                companion->taken = companion->target;
                break;
            case ExistingName::Unreadable:
                Refuse(*companion, "the file cannot be read on the card");
                break;
        }
    }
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

// The history knows the file: already imported; otherwise what stands at its names decides,
// once its whole group is planned.
void LookUpHistory(PlannedItem& planned, const ImportSettings& settings, ImportHistory* history,
                   const CardIdentity& card) {
    // The history knows card files by their shown path: one that several share names none.
    const bool shared =
        planned.card != nullptr && !planned.card->SharingName(planned.relative).empty();
    if (history != nullptr && !settings.again && !shared) {
        planned.imported =
            history->Find(card, planned.relative, planned.item->size, planned.cardModified);
        if (!planned.imported.empty()) {
            planned.decision = Decision::AlreadyImported;
            return;
        }
    }
    planned.decision = Decision::Copy;
}

void PlanOne(PlannedItem& planned, const std::string& cardRoot, const ImportSettings& settings,
             ImportHistory* history, const CardIdentity& card, const CardEntries& files) {
    const MediaItem& item = *planned.item;
    const auto relative = PathBelowRoot(item.path, cardRoot);
    if (!relative) {
        planned.why = "not below the volume root";
        return;
    }
    planned.relative = *relative;
    planned.cardModified = item.modified;
    if (planned.main != nullptr) {
        if (planned.main->decision == Decision::Refused) {
            planned.why = "its main file " + planned.main->relative + " cannot be imported";
            return;
        }
        planned.base = CompanionTarget(planned, planned.main->base);
    } else {
        // Read once, before the copy: the layout and the report both need it.
        const OpenCardFile file = files.Open(*relative, item.size, item.modified);
        planned.capture = ReadCaptureInfo(file.fd.get(), item.modified);
        std::string why;
        const auto below = settings.layout(item, *relative, planned.capture, why);
        if (!below || !SafeRelative(*below)) {
            planned.why = below ? "the layout gave a path outside the destination" : why;
            return;
        }
        planned.base = fs::path(settings.destination) / *below;
    }
    planned.target = planned.base;
    LookUpHistory(planned, settings, history, card);
}

// Whether the run will copy the file, as far as the plan can tell: a group in conflict is
// copied only under rename, and a companion of a file the history knows never is renamed.
bool Copies(const PlannedItem& planned, ConflictPolicy policy) {
    if (planned.decision == Decision::Conflict)
        return policy == ConflictPolicy::Rename &&
               (planned.main == nullptr || planned.main->decision != Decision::AlreadyImported);
    return planned.decision == Decision::Copy;
}

}  // namespace

void ReviewPlan(ImportPlan& plan, const ImportSettings& settings, ImportHistory* history,
                const CardIdentity& card) {
    for (PlannedItem& planned : plan.items) {
        // A file already there or known stays so: imports add files, they take none away.
        if (planned.decision == Decision::Copy || planned.decision == Decision::Conflict)
            LookUpHistory(planned, settings, history, card);
    }
    for (PlannedItem& planned : plan.items) {
        if (planned.main == nullptr)
            PlaceGroup(planned, settings);
    }
    plan.bytesToCopy = 0;
    for (const PlannedItem& planned : plan.items) {
        if (Copies(planned, settings.onConflict))
            plan.bytesToCopy += planned.item->size;
    }
}

void PlaceGroup(PlannedItem& main, const ImportSettings& settings,
                const std::set<fs::path>& claimed) {
    if (main.decision == Decision::AlreadyImported) {
        PlaceBesideRecordedCopy(main, settings, claimed);
        return;
    }
    if (main.decision == Decision::Refused)
        return;
    std::vector<PlannedItem*> group = {&main};
    for (PlannedItem* companion : main.companions) {
        if (Placed(*companion))
            group.push_back(companion);
    }
    std::vector<Standing> states;
    const auto standing = [&states](ExistingName state) {
        return std::any_of(states.begin(), states.end(),
                           [state](const Standing& found) { return found.state == state; });
    };
    for (unsigned counter = 1; counter <= kLastCounter; ++counter) {
        const fs::path mainName = counter == 1 ? main.base : NumberedName(main.base, counter);
        if (!LookAtStem(group, mainName, settings, claimed, states)) {
            if (group.empty())
                return;
            counter = 0;  // without the refused member, the layout's names may do
            continue;
        }
        if (counter == 1) {
            for (std::size_t i = 0; i < group.size(); ++i) group[i]->taken = states[i].at;
        }
        if (standing(ExistingName::Different))
            continue;
        // A group found (in part) under a numbered stem was put there by an earlier import.
        Settle(group, mainName, states, counter > 1 && !standing(ExistingName::SameFile));
        return;
    }
    for (PlannedItem* member : group) Refuse(*member, "no free name beside the conflicting file");
}

bool NamesTakenSince(const PlannedItem& main, const std::set<fs::path>& claimed) {
    const auto taken = [&claimed](const PlannedItem& member) {
        const bool copies =
            member.decision == Decision::Copy || member.decision == Decision::Conflict;
        return copies && (claimed.contains(member.target) || Occupied(member.target));
    };
    return taken(main) || std::any_of(main.companions.begin(), main.companions.end(),
                                      [&taken](const PlannedItem* c) { return taken(*c); });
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
                      const CardIdentity& card, const CardEntries& files) {
    ImportPlan plan;
    // Reserved: companions point at their main file's entry.
    plan.items.reserve(items.size());
    for (const auto& [index, mainPlace] : PlanOrder(items, settings.companions)) {
        PlannedItem& planned = plan.items.emplace_back();
        planned.item = &items[index];
        if (mainPlace != kNoMain) {
            planned.main = &plan.items[mainPlace];
            plan.items[mainPlace].companions.push_back(&planned);
        }
        planned.card = &files;
        PlanOne(planned, cardRoot, settings, history, card, files);
    }
    for (PlannedItem& planned : plan.items) {
        if (planned.main == nullptr)
            PlaceGroup(planned, settings);
    }
    for (const PlannedItem& planned : plan.items) {
        if (Copies(planned, settings.onConflict))
            plan.bytesToCopy += planned.item->size;
    }
    return plan;
}
