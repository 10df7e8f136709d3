list(APPEND USBSOURCE_SOURCES
  media/cusb_media_item.cpp
  media/cusb_media_item_listing.cpp
  media/cusb_media_item_transfer.cpp
  media/create_media_enumerator.cpp
  media/cusb_enum_media_item.cpp
  media/item_compatibility.cpp
  media/media_entry_collector.cpp
  media/media_folder.cpp
  media/calendar_date.cpp
)
