list(APPEND USBSOURCE_SOURCES
  plugin/contract/layout_checks.cpp
  plugin/cusb_manager.cpp
  plugin/cusb_manager_sources.cpp
)

# What the objects below the manager share, a library of its own below media/ and volumes/.
list(APPEND USBSOURCE_SHARED_SOURCES
  plugin/shared/format_registry.cpp
)
