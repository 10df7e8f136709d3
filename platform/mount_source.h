// The one reader of a mount source, the text that says what a volume is mounted from
// (VolumeStatus::mountFrom): the volume scan takes the registry's device name from it, and
// platform/linux/ the device node to probe. The text comes from outside (the mount table), so
// this takes any bytes without failing and is kept apart for fuzzing.
#pragma once

#include <string>
#include <string_view>

// "scheme://NAME/rest" gives NAME (to the end when no '/' follows). Any other text gives what
// follows its first five characters (the "/dev/" of a device path), cut to 19 characters; a
// text of five characters or fewer gives an empty name, which no registry entry carries.
std::string DeviceNameFromMountFrom(std::string_view mountFrom);
