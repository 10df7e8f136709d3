list(APPEND USBSOURCE_SOURCES
  platform/linux/system_log_syslog.cpp
  platform/linux/file_status.cpp
  platform/linux/tree_walk.cpp
  platform/linux/folder_tree_walk.cpp
  platform/linux/file_copy.cpp
  platform/linux/file_removal.cpp
  platform/linux/system_root.cpp
  platform/linux/outside_text.cpp
  platform/linux/mount_table.cpp
  platform/linux/block_device_registry.cpp
  platform/linux/block_probe.cpp
  platform/linux/volume_names.cpp
  platform/linux/linux_volume_scan.cpp
  platform/linux/linux_volume_services.cpp
  platform/linux/path_calls.cpp
  platform/linux/time_zone.cpp
)
