list(APPEND USBSOURCE_SOURCES
  volumes/device_name.cpp
  volumes/cusb_enum_source.cpp
  volumes/cusb_source.cpp
)
