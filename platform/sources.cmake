list(APPEND USBSOURCE_SOURCES
  platform/mount_source.cpp
  platform/linux/file_system.cpp
  platform/linux/tree_walk.cpp
  platform/linux/volume_scan.cpp
  platform/linux/mount_table.cpp
  platform/linux/block_registry.cpp
  platform/linux/udev_database.cpp
  platform/linux/outside_text.cpp
  platform/linux/time_zone.cpp
  platform/linux/path_calls.cpp
)

# The sources that read the test seams (platform/linux/test_seams.h). CMakeLists.txt builds
# them twice: without the seams for the shipped library, with them for the tests.
list(APPEND USBSOURCE_SEAMED_SOURCES
  platform/linux/fat_attributes.cpp
  platform/linux/checked_removal.cpp
  platform/linux/tree_copy.cpp
  platform/linux/staged_file.cpp
  platform/linux/data_copy.cpp
  platform/linux/resolve_beneath.cpp
)

# What fxhost links besides the seamed sources as shipped (staged copy and its temporaries, the
# read-back past the caches, the removal of what was copied): built into the library and into
# the host's own static library of the mechanisms.
list(APPEND USBSOURCE_MECHANISM_SOURCES
  platform/linux/system_log.cpp
)
