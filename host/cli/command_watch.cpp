// fxhost watch: imports each card as it appears, until Ctrl-C or SIGTERM. SIGHUP is kept for
// reloading a configuration; watch has none yet, and says so.
#include <fmt/format.h>
#include <poll.h>

#include <chrono>
#include <csignal>
#include <map>
#include <thread>

#include "host/card/destination_check.h"
#include "host/cli/commands.h"
#include "host/cli/mount_watch.h"
#include "host/client/volume_scan.h"
#include "host/console/interrupt.h"

namespace {

// A new table is often followed by more changes (the label link, a second partition): let
// them settle before the volumes are read.
constexpr auto kSettle = std::chrono::milliseconds(200);
// Volumes are read again this often even with no change seen, in case one was missed.
constexpr int kRescanMilliseconds = 5000;

using Present = std::map<std::u16string, VolumeInfo>;  // by the library's identifier

Present CurrentVolumes(ISourceManager& manager) {
    Present present;
    for (auto& volume : ScanVolumes(manager).volumes) present[volume.identifier] = volume;
    return present;
}

void Say(Output& out, const VolumeInfo& volume, const std::string& state, const std::string& line,
         int exitCode = -1) {
    nlohmann::json event = {
        {"event", "card"}, {"state", state}, {"name", volume.name}, {"path", volume.mountPath}};
    if (exitCode >= 0)
        event["exitCode"] = exitCode;
    out.Event(line, event);
}

const char* Outcome(int exitCode) {
    return exitCode == kExitOk            ? "imported"
           : exitCode == kExitInterrupted ? "interrupted"
                                          : "not completely imported";
}

class Watcher {
  public:
    Watcher(HostContext& host, const HostOptions& options) : host_(host), options_(options) {}

    int Run(MountWatch& watch) {
        known_ = CurrentVolumes(host_.manager);
        for (const auto& [id, volume] : known_) {
            if (options_.now) {
                Import(volume);
            } else {
                Say(host_.out, volume, "present",
                    fmt::format("card {} at {} was already there: not imported (--now would)",
                                volume.name, volume.mountPath));
            }
        }
        host_.out.Text(fmt::format("waiting for cards to import into {} (Ctrl-C to stop)",
                                   options_.destination));
        while (!stop_ && !InterruptRequested()) {
            AnswerReloads();
            pollfd waits[2] = {{watch.fd(), POLLIN, 0}, {InterruptWakeFd(), POLLIN, 0}};
            const int ready = poll(waits, 2, kRescanMilliseconds);
            DrainInterruptWake();
            if (InterruptRequested())
                break;
            if (ready > 0 && (waits[0].revents & POLLIN) != 0) {
                std::this_thread::sleep_for(kSettle);
                watch.Drain();
            }
            Update();
        }
        return Finish();
    }

  private:
    // One line per SIGHUP (those during an import are answered after it): there is nothing
    // to reload, and the watch goes on.
    void AnswerReloads() {
        for (; reloads_ < ReloadRequests(); ++reloads_)
            host_.out.Event("SIGHUP: nothing to reload; still watching",
                            {{"event", "reload"}, {"reloaded", false}});
    }

    void Update() {
        Present now = CurrentVolumes(host_.manager);
        for (const auto& [id, volume] : known_) {
            if (now.find(id) == now.end())
                Say(host_.out, volume, "removed",
                    fmt::format("card {} at {} removed", volume.name, volume.mountPath));
        }
        Present before = std::move(known_);
        known_ = std::move(now);
        for (const auto& [id, volume] : known_) {
            if (before.find(id) == before.end() && !stop_)
                Import(volume);
        }
    }

    void Import(const VolumeInfo& volume) {
        // The disk that receives the imports (or a backup) is removable too: it is no card.
        const auto place = PlaceOfCard(volume.mountPath);
        if (const std::string folder =
                place ? FolderOnCard(*place, options_.destination, options_.backups) : "";
            !folder.empty()) {
            Say(host_.out, volume, "skipped",
                fmt::format("{} at {} holds {}: not imported", volume.name, volume.mountPath,
                            folder));
            return;
        }
        Say(host_.out, volume, "inserted",
            fmt::format("card {} at {}: importing into {}", volume.name, volume.mountPath,
                        options_.destination));
        int exitCode = kExitOk;
        auto open = OpenNamedSource(host_.manager, host_.out, volume.mountPath, exitCode);
        if (open)
            exitCode = ImportCard(host_, options_, *open);
        ++cards_;
        if (exitCode != kExitOk)
            ++incomplete_;
        if (exitCode == kExitInterrupted)
            stop_ = true;
        Say(host_.out, volume, "done",
            fmt::format("card {} at {}: {}", volume.name, volume.mountPath, Outcome(exitCode)),
            exitCode);
    }

    int Finish() {
        // The two counts add up to the cards seen; the JSON event keeps the total.
        const int imported = cards_ - incomplete_;
        const std::string signal = InterruptSignalName();
        const std::string by = signal.empty() || signal == "SIGINT" ? "" : " on " + signal;
        nlohmann::json event = {{"event", "watch"}, {"cards", cards_}, {"incomplete", incomplete_}};
        if (!signal.empty())
            event["signal"] = signal;
        host_.out.Event(
            fmt::format("stopped watching{}: {} {} imported, {} not completely imported", by,
                        imported, imported == 1 ? "card" : "cards", incomplete_),
            event);
        // A service asked to stop has stopped as asked: the card it cut short says so itself,
        // and only the imports before it count against the exit status.
        if (InterruptSignal() == SIGTERM)
            return incomplete_ - (stop_ ? 1 : 0) == 0 ? kExitOk : kExitFailed;
        if (stop_)
            return kExitInterrupted;
        return incomplete_ == 0 ? kExitOk : kExitFailed;
    }

    HostContext& host_;
    const HostOptions& options_;
    Present known_;
    int cards_ = 0;
    int incomplete_ = 0;
    bool stop_ = false;  // an import was interrupted
    int reloads_ = 0;    // SIGHUPs answered
};

}  // namespace

int RunWatch(HostContext& host, const HostOptions& options) {
    WatchForInterrupt(Hangup::Reloads);
    std::string error;
    auto watch = MountWatch::Open(error);
    if (!watch) {
        host.out.Error(error, "Import a card by hand instead: fxhost import SOURCE DEST_DIR");
        return kExitFailed;
    }
    return Watcher(host, options).Run(*watch);
}
