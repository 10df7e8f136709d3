// Mounts whose FUSE driver is stopped answer nothing and never fail: a scan that examined them
// would wait for ever. It must end, without touching them. The mounts live in a mount
// namespace of the test's own, so nothing else on the machine meets them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "plugin/cusb_manager.h"
#include "tests/reliability/command.h"
#include "tests/reliability/real_volume.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "text/transcode.h"

namespace {

// The number of sources one EnumSources lists.
long CountSources() {
    CUSBManager manager;
    IEnumSource* sources = nullptr;
    long count = -1;
    if (manager.EnumSources(&sources) == FX_OK && sources != nullptr) {
        sources->GetCount(&count);
        sources->Release();
    }
    return count;
}

// CreateSource's answer for `path`: it scans as EnumSources does.
FxResult CreateSourceFor(const std::string& path) {
    CUSBManager manager;
    ISource* source = nullptr;
    const FxResult result = manager.CreateSource(FromUtf8(path).c_str(), &source);
    if (source != nullptr)
        source->Release();
    return result;
}

// The name of a FUSE connection in fusectl: the kernel's own encoding of the mount's device.
unsigned long ConnectionOf(dev_t device) {
    return (static_cast<unsigned long>(major(device)) << 20) | minor(device);
}

// Fails every request of the given FUSE connections, from the caller's own mount namespace
// (fusectl is mounted there when it is not yet). A stopped driver that is killed while its
// block-device mount is still up would otherwise wait for ever on that mount's unmount, which
// the end of its mount namespace asks of it.
void AbortConnectionsHere(const std::vector<std::string>& connections) {
    const char* folder = "/sys/fs/fuse/connections";
    mount("fusectl", folder, "fusectl", 0, nullptr);
    for (const std::string& connection : connections)
        std::ofstream(std::string(folder) + "/" + connection + "/abort") << "1";
}

void AbortConnections(const std::vector<std::string>& connections) {
    RunInChild(
        [&](int) {
            if (EnterPrivateMountNamespace())
                AbortConnectionsHere(connections);
            return std::string();
        },
        10);
}

// In a private mount namespace: a FAT card of a user-space driver (type fuse.fusefat) and an
// exFAT one on a loop device (fuseblk, a fixed disk), both drivers stopped, then one scan.
std::string ScanPastStoppedDrivers(int out) {
    if (!EnterPrivateMountNamespace())
        return "no mount namespace";
    const std::vector<CardFile> tree{{"DCIM/IMG_0001.JPG", 4096}};
    RealCard fat(RealCard::Kind::Fat, "HUNGFAT", tree);
    RealCard exfat(RealCard::Kind::Exfat, "HUNGEX", tree);
    if (!fat.ready() || !exfat.ready())
        return "cards not mounted";
    // Reported before the scan, so that the test can end them should the scan hang.
    WriteToParent(out, "loop " + exfat.loop()->path() + "\n");
    std::vector<std::string> connections;
    for (const RealCard* card : {&fat, &exfat}) {
        struct stat status {};
        stat(card->mountPoint().c_str(), &status);
        const pid_t driver = card->DriverPid();
        connections.push_back(std::to_string(ConnectionOf(status.st_dev)));
        WriteToParent(out, "connection " + connections.back() + "\ndriver " +
                               std::to_string(driver) + "\nwork " + card->workDir().string() +
                               "\n");
        kill(driver, SIGSTOP);
    }
    // Past the kernel's attribute cache, so that any examination would reach the drivers.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", "");
    const long count = CountSources();
    // Neither is a listed source (a user-space FAT type, an exFAT card on a fixed disk), so
    // asking for one by its own mount point is answered without reaching its driver.
    const bool created = CreateSourceFor(exfat.mountPoint()) != FX_E_NOTFOUND ||
                         CreateSourceFor(fat.mountPoint()) != FX_E_NOTFOUND;
    // Ended here, while the connections and drivers are surely still these cards' own.
    AbortConnectionsHere(connections);
    for (const pid_t driver : {fat.DriverPid(), exfat.DriverPid()}) kill(driver, SIGKILL);
    return "sources " + std::to_string(count) + "\ncreated " + (created ? "some" : "none") + "\n";
}

TEST(HungMount, StoppedDriversDoNotStallTheScan) {
    const std::string missing = RealVolumesMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const ChildOutcome outcome = RunInChild(ScanPastStoppedDrivers, 60);
    // Whatever happened, the drivers and the loop device go; the namespace dies with them.
    std::map<std::string, std::vector<std::string>> reported;
    std::istringstream lines(outcome.output);
    for (std::string word, value; lines >> word >> value;) reported[word].push_back(value);
    // Only a child that never came back leaves its drivers and loop device to us. Once its
    // namespace is gone, the connection, process and loop numbers may already belong to
    // another test's card, which an abort, a kill or a detach would then break.
    if (!outcome.finished) {
        AbortConnections(reported["connection"]);
        for (const std::string& driver : reported["driver"]) kill(std::stoi(driver), SIGKILL);
        for (const std::string& loop : reported["loop"]) RunCommand({"losetup", "-d", loop});
    }
    for (const std::string& work : reported["work"]) std::filesystem::remove_all(work);
    EXPECT_TRUE(outcome.finished) << "the scan hung at a stopped driver:\n" << outcome.output;
    EXPECT_NE(outcome.output.find("sources 0\ncreated none\n"), std::string::npos)
        << outcome.output;
}

}  // namespace
