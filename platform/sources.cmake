list(APPEND USBSOURCE_SOURCES
  platform/linux/system_log_syslog.cpp
  platform/linux/file_status.cpp
  platform/linux/tree_walk.cpp
  platform/linux/file_copy.cpp
  platform/linux/file_removal.cpp
  platform/linux/copy_test_seam.cpp
  platform/linux/data_copy.cpp
  platform/linux/folder_tree_copy.cpp
  platform/linux/path_names.cpp
  platform/linux/regular_file_copy.cpp
  platform/linux/rename_no_replace.cpp
  platform/linux/staged_file.cpp
  platform/linux/writeback_pacer.cpp
)
