// The decoders of outside text in the Linux layer.
#include "platform/linux/outside_text.h"

#include <gtest/gtest.h>

namespace {

// Only a backslash, an x and two hex digits of either case make an escape; anything else is kept
// as it stands. In \\x41 the first backslash starts no escape and stays, then \x41 becomes A,
// which gives \A.
TEST(OutsideText, DecodeUdevLabel) {
    struct Case {
        std::string link;
        std::string label;
    };
    const Case cases[] = {
        {"CARD", "CARD"},
        {"My\\x20Card", "My Card"},
        {"a\\x2fb", "a/b"},
        {"\\xc3\\xa4", "\xc3\xa4"},  // bytes of UTF-8 arrive one escape each
        {"\\xC3\\xA4", "\xc3\xa4"},
        {"\\x00", std::string(1, '\0')},
        {"end\\x2", "end\\x2"},  // too short: stands as it is
        {"\\xg0", "\\xg0"},
        {"\\\\x41", "\\A"},
        {"\\", "\\"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUdevLabel(c.link), c.label) << c.link;
}

TEST(OutsideText, UdevProperty) {
    // ID_FS_TYPE_X and the bare ID_FS check that a key must match whole, and the last value checks
    // that only the first equals sign splits the line.
    const std::string entry =
        "S:disk/by-label/A\nE:ID_FS_TYPE=exfat\nE:ID_FS_TYPE_X=no\nE:ID_FS_LABEL_ENC=\n"
        "ID_FS_USAGE=filesystem\nE:ID_FS_UUID=1=2";
    struct Case {
        std::string key;
        std::string value;
    };
    const Case cases[] = {
        {"ID_FS_TYPE", "exfat"},  // the first line that has exactly this key
        {"ID_FS_TYPE_X", "no"},  {"ID_FS_LABEL_ENC", ""},  // present and empty
        {"ID_FS_USAGE", ""},                               // not an E: line
        {"ID_FS_UUID", "1=2"},                             // the last line needs no newline
        {"ID_FS", ""},           {"disk/by-label/A", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(UdevProperty(entry, c.key), c.value) << c.key;
    EXPECT_EQ(UdevProperty("", "ID_FS_TYPE"), "");
    // The explicit length of 16 keeps the zero byte and the b in the entry; without it the literal
    // would end after the a.
    EXPECT_EQ(UdevProperty(std::string("E:ID_FS_TYPE=a\0b", 16), "ID_FS_TYPE"),
              std::string("a\0b", 3));
}

TEST(OutsideText, DeviceNamesStayOneComponent) {
    struct Case {
        std::string source;
        std::string node;
    };
    // Three dots are an ordinary file name, unlike one or two. The last name has 21 characters and
    // is refused whole, not cut to 19.
    const Case cases[] = {
        {"/dev/sdb1", "sdb1"},
        {"/dev/mmcblk0p1", "mmcblk0p1"},
        {"/dev/mapper/x", ""},
        {"/dev/..", ""},
        {"/dev/.", ""},
        {"/dev/", ""},
        {"/dev/../etc/passwd", ""},
        {"sdb1", ""},
        {"//dev/sdb1", ""},
        {std::string("/dev/sd\0b", 9), ""},
        {"UUID=1234-ABCD", ""},
        {"/dev/...", "..."},
        {"fs://sdb1/LABEL", ""},
        {"/dev/sdb1abcdefghijklmnopq", ""},  // beyond the 19 characters the scan looks up
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceNodeName(c.source), c.node) << c.source;
    EXPECT_FALSE(IsPlainDeviceName(""));
    EXPECT_TRUE(IsPlainDeviceName("sdb"));
}

// A version that does not start with a digit or does not fit gives 0, the value for which the scan
// refuses lifs.
TEST(OutsideText, KernelMajorVersionAndSysfsValues) {
    EXPECT_EQ(KernelMajorVersion("6.1.0-18-amd64"), 6);
    EXPECT_EQ(KernelMajorVersion("13"), 13);
    EXPECT_EQ(KernelMajorVersion("2.6.32"), 2);
    EXPECT_EQ(KernelMajorVersion(""), 0);
    EXPECT_EQ(KernelMajorVersion("x6.1"), 0);
    EXPECT_EQ(KernelMajorVersion("99999999999999999999.1"), 0);
    EXPECT_EQ(TrimSysfsValue(" 1\n"), "1");
    EXPECT_EQ(TrimSysfsValue("SD\r\n"), "SD");
    EXPECT_EQ(TrimSysfsValue("\n\n"), "");
}

}  // namespace
