list(APPEND USBSOURCE_SOURCES
  platform/linux/system_log_syslog.cpp
  platform/linux/file_status.cpp
  platform/linux/tree_walk.cpp
  platform/linux/file_copy.cpp
  platform/linux/file_removal.cpp
  platform/linux/path_calls.cpp
  platform/linux/time_zone.cpp
)
