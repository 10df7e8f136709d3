list(APPEND USBSOURCE_SOURCES
  plugin/contract/layout_checks.cpp
  plugin/cusb_manager.cpp
  plugin/cusb_manager_sources.cpp
  plugin/shared/format_registry.cpp
)
