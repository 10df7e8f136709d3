list(APPEND USBSOURCE_SOURCES
  volumes/cusb_enum_source.cpp
  volumes/cusb_source.cpp
)
