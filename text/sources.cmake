list(APPEND USBSOURCE_SOURCES
  text/transcode.cpp
  text/ucs_primitives.cpp
  text/ucs_string_library.cpp
  text/case_table.cpp
  text/ucs_path_calls.cpp
)
