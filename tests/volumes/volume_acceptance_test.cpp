// Which mounted volumes become sources, and what the scan asks the platform for.
#include <gtest/gtest.h>

#include "tests/volumes/volume_core_fixture.h"

namespace {

using Listed = std::vector<ListedSource>;

// A volume is listed when its type name matches exactly and the registry calls its device
// removable. lifs also needs version 13 or later, so it is refused on 12 and on 0, while msdos is
// accepted even on 0.
TEST_F(VolumeCoreTest, AcceptsOnlyListedTypesOnRemovableDevices) {
    struct Case {
        const char* label;
        int osVersion;
        std::string typeName;
        std::optional<bool> removable;  // nothing: not in the registry
        bool listed;
    };
    const Case cases[] = {
        {"msdos", 12, "msdos", true, true},
        {"exfat", 12, "exfat", true, true},
        {"msdos on 0", 0, "msdos", true, true},
        {"lifs on 12", 12, "lifs", true, false},
        {"lifs on 13", 13, "lifs", true, true},
        {"lifs on 14", 14, "lifs", true, true},
        {"lifs, version unknown", 0, "lifs", true, false},
        {"prefix of a type", 13, "msdosfs", true, false},
        {"longer lifs", 13, "lifsx", true, false},
        {"shorter", 13, "msdo", true, false},
        {"case differs", 13, "MSDOS", true, false},
        {"other type", 13, "ext4", true, false},
        {"not removable", 13, "msdos", false, false},
        {"device not found", 13, "msdos", std::nullopt, false},
    };
    for (const Case& c : cases) {
        services_.osVersion = c.osVersion;
        services_.volumes = {FakeVolume{"/media/user/CARD", c.typeName, "/dev/sdb1", "CARD"}};
        // The fake starts with sdb1 as removable, and earlier cases set it too. Without clearing,
        // the case of a device that is not found would find it.
        services_.devices.clear();
        if (c.removable)
            services_.devices["sdb1"] = *c.removable;
        EXPECT_EQ(List().size(), c.listed ? 1u : 0u) << c.label;
    }
}

// The second volume differs from the first only in its path and the failing call, and its failure
// must not end the scan or change its result.
TEST_F(VolumeCoreTest, StatFsFailureLeavesTheVolumeOut) {
    AddVolume({"/media/user/A"});
    AddVolume({.mountPoint = "/media/user/B", .statFails = true});
    EXPECT_EQ(List(), (Listed{{"/media/user/A", "CARD"}}));
}

// One device name serves both the registry and the name lookup.
TEST_F(VolumeCoreTest, LooksUpTheDeviceNamedByTheMountFromText) {
    // The three texts take the three paths of the name rule: the part between :// and the next
    // slash, the part after five characters cut to 19, and a text too short to hold a name.
    AddVolume({.mountPoint = "/media/user/A", .mountFrom = "fs://sdc2/LABEL"});
    AddVolume({.mountPoint = "/media/user/B", .mountFrom = "/dev/abcdefghijklmnopqrstuvwxyz"});
    AddVolume({.mountPoint = "/media/user/C", .mountFrom = "/de"});
    // The registry knows only the cut name, so looking up all 26 letters would lose that volume.
    services_.devices = {{"sdc2", true}, {"abcdefghijklmnopqrs", true}, {"", true}};
    const Listed listed = List();
    const std::vector<std::string> devices{"sdc2", "abcdefghijklmnopqrs", ""};
    EXPECT_EQ(services_.calls.lookups, devices);
    EXPECT_EQ(services_.calls.names, devices);
    EXPECT_EQ(listed.size(), 3u);
}

// Z is added before A, so a sorted list would fail. The refused volume between them must appear in
// neither the list nor the log.
TEST_F(VolumeCoreTest, ListsInSystemOrderAndLogsEachAcceptedName) {
    AddVolume({"/media/user/Z", "msdos", "/dev/sdb1", "ZED"});
    AddVolume({"/", "ext4", "/dev/sda1", "System"});
    AddVolume({"/media/user/A", "exfat", "/dev/sdb1", "Ä card"});
    EXPECT_EQ(List(), (Listed{{"/media/user/Z", "ZED"}, {"/media/user/A", "Ä card"}}));
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"ZED", "Ä card"}));
}

// The fallback name is what follows the last slash. When nothing follows it, or there is no slash,
// the whole mount point is used.
TEST_F(VolumeCoreTest, AVolumeWithoutANameIsNamedByItsMountPoint) {
    AddVolume({.mountPoint = "/media/user/NO NAME", .name = std::nullopt});
    AddVolume({.mountPoint = "/media/user/trailing/", .name = std::nullopt});
    AddVolume({.mountPoint = "odd", .name = std::nullopt});
    EXPECT_EQ(List(), (Listed{{"/media/user/NO NAME", "NO NAME"},
                              {"/media/user/trailing/", "/media/user/trailing/"},
                              {"odd", "odd"}}));
}

// Examining a mount point reaches its driver, which may hang: only a volume that would be
// listed is examined, never a mount of another type or on a fixed disk.
TEST_F(VolumeCoreTest, OneScanPerEnumSourcesAndOnlyWouldBeSourcesAreExamined) {
    // These stop at the type check, so their device sda1 must not appear among the lookups.
    for (int i = 0; i < 5; ++i) AddVolume({"/other/" + std::to_string(i), "ext4", "/dev/sda1"});
    AddVolume({"/media/user/A"});
    AddVolume({"/media/user/B", "exfat", "/dev/sdd1"});  // not in the registry
    AddVolume({"/media/user/F", "exfat", "/dev/sda2"});  // on a fixed disk
    services_.devices["sda2"] = false;
    EXPECT_EQ(List().size(), 1u);
    EXPECT_EQ(services_.calls.scans, 1);
    // The recorded calls show the order of the checks: type first, then registry, then StatFs.
    // Three volumes reach the registry and only A gets past it, so StatFs and the name lookup see
    // one volume each.
    EXPECT_EQ(services_.calls.examined, (std::vector<std::string>{"/media/user/A"}));
    EXPECT_EQ(services_.calls.lookups, (std::vector<std::string>{"sdb1", "sdd1", "sda2"}));
    EXPECT_EQ(services_.calls.names, (std::vector<std::string>{"sdb1"}));
}

// Covers two ways to an empty list, a scan that cannot start and a scan that finds nothing. Both
// give the caller a working enumerator, not an error.
TEST_F(VolumeCoreTest, NoMountListOrNoVolumeStillSucceeds) {
    services_.scanFails = true;
    AddVolume({"/media/user/A"});
    IEnumSource* sources = nullptr;
    ASSERT_EQ(manager_.EnumSources(&sources), FX_OK);
    // Starts at -1 so that the 0 below must have been written by GetCount.
    long count = -1;
    EXPECT_EQ(sources->GetCount(&count), FX_OK);
    EXPECT_EQ(count, 0);
    CPropSource record = EmptySourceRecord();
    EXPECT_EQ(sources->Next(&record.header), FX_E_ENDOFLIST);
    EXPECT_EQ(sources->Release(), 0);

    services_.scanFails = false;
    services_.volumes.clear();
    EXPECT_TRUE(List().empty());
    EXPECT_TRUE(log_.lines.empty());
}

// The scan count shows that the argument is checked before any work is done.
TEST_F(VolumeCoreTest, EnumSourcesRefusesANullOutWithoutScanning) {
    EXPECT_EQ(manager_.EnumSources(nullptr), FX_E_INVALIDARG);
    EXPECT_EQ(services_.calls.scans, 0);
}

// The first enumerator stays alive while List makes another from the same manager, so a list
// shared between them would show up as a count of 2.
TEST_F(VolumeCoreTest, EachEnumSourcesScansAnewAndKeepsItsSnapshot) {
    AddVolume({"/media/user/A"});
    IEnumSource* first = nullptr;
    ASSERT_EQ(manager_.EnumSources(&first), FX_OK);
    AddVolume({"/media/user/B"});
    EXPECT_EQ(List().size(), 2u);
    long count = 0;
    EXPECT_EQ(first->GetCount(&count), FX_OK);
    EXPECT_EQ(count, 1);  // volumes mounted later are seen only by a new enumerator
    EXPECT_EQ(first->Release(), 0);
}

}  // namespace
