list(APPEND USBSOURCE_SOURCES
  platform/mount_source.cpp
  platform/linux/system_log.cpp
  platform/linux/file_status.cpp
  platform/linux/tree_walk.cpp
  platform/linux/file_system.cpp
  platform/linux/file_removal.cpp
  platform/linux/checked_removal.cpp
  platform/linux/tree_copy.cpp
  platform/linux/path_names.cpp
  platform/linux/writeback_pacer.cpp
  platform/linux/system_root.cpp
  platform/linux/outside_text.cpp
  platform/linux/mount_table.cpp
  platform/linux/block_registry.cpp
  platform/linux/bounded_file.cpp
  platform/linux/udev_database.cpp
  platform/linux/block_probe.cpp
  platform/linux/volume_names.cpp
  platform/linux/volume_scan.cpp
  platform/linux/linux_volume_services.cpp
  platform/linux/path_calls.cpp
  platform/linux/time_zone.cpp
)

# The sources that read the test seams (platform/linux/test_seams.h). CMakeLists.txt builds
# them twice: without the seams for the shipped library, with them for the tests.
list(APPEND USBSOURCE_SEAMED_SOURCES
  platform/linux/fat_attributes.cpp
  platform/linux/data_copy.cpp
  platform/linux/device_cache.cpp
  platform/linux/leftover_temporaries.cpp
  platform/linux/regular_file_copy.cpp
  platform/linux/rename_no_replace.cpp
  platform/linux/staged_file.cpp
  platform/linux/resolve_beneath.cpp
)
