#include "platform/mount_source.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceNameFromMountFrom, FollowsTheSchemeAndDevicePathRules) {
    struct Case {
        const char* mountFrom;
        const char* expected;
    };
    const Case cases[] = {
        {"/dev/sdb1", "sdb1"},
        {"fs://sdb1/LABEL", "sdb1"},
        {"fs://sdb1", "sdb1"},  // no '/' after: to the end
        {"x://a-device-name-far-longer-than-19/y", "a-device-name-far-longer-than-19"},
        {"://", ""},
        {"a://b://c/d", "b:"},                                       // the first "://" counts
        {"/dev/abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrs"},  // cut to 19
        {"/dev/abcdefghijklmnopqrs", "abcdefghijklmnopqrs"},         // exactly 19
        {"XXXXXsdb1", "sdb1"},  // the first five are skipped unexamined
        {"/dev/", ""},
        {"/dev", ""},  // shorter than five: nothing to skip into
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceNameFromMountFrom(c.mountFrom), c.expected) << c.mountFrom;
}

}  // namespace
