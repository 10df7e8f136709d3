// The engine's side of the destination locks: one import at a time in each root.
#include "host/console/interrupt.h"
#include "host/import/destination_lock.h"
#include "host/import/import_engine.h"

bool ImportEngine::LockDestinations(DestinationLocks& locks, ImportPlan& plan) {
    if (settings_.dryRun)
        return true;  // it creates nothing
    std::vector<std::string> roots = {settings_.destination};
    roots.insert(roots.end(), settings_.backups.begin(), settings_.backups.end());
    DestinationLocks::Wait wait;
    wait.waiting = [this](const std::string& folder) { listener_.OnWaiting(folder); };
    wait.unlocked = [this](const std::string& folder, const std::string& cause) {
        listener_.OnUnlocked(folder, cause);
    };
    wait.stop = [this] {
        if (services_.stopRequested())
            stopRequested_ = true;
        return InterruptRequested() || stopRequested_;
    };
    if (!locks.Take(roots, wait))
        return false;
    if (!locks.waited())
        return true;
    // Planned before the other run's copies, records and backups, this run would take its
    // own photos for conflicts.
    ReviewPlan(plan, settings_, services_.history, card_);
    return CheckDestinations(plan);
}
