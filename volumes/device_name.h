// The device name of the disk a volume is mounted from, taken from its mount-from text. The
// text comes from outside (the mount table), so this is kept apart for fuzzing.
#pragma once

#include <string>
#include <string_view>

// "scheme://NAME/rest" gives NAME (to the end when no '/' follows). Any other text gives what
// follows its first five characters (the "/dev/" of a device path), cut to 19 characters; a
// text of five characters or fewer gives an empty name, which no registry entry carries.
std::string DeviceNameFromMountFrom(std::string_view mountFrom);
