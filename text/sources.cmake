list(APPEND USBSOURCE_SOURCES
  text/transcode.cpp
  text/ucs_primitives.cpp
)
