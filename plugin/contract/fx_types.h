// Value types of the host contract: enumerations, the packed date record and the CProp records
// that travel through the enumerators. The host is built against exactly these layouts;
// fx_layout_checks.h pins every offset and size.
#pragma once

// A 32-bit value that is both an item's type and a type mask. Values other than the three named
// here are declared by the host as format types.
enum eMediaItemType : unsigned int {
    eMediaItemFile = 8,
    eMediaItemFolder = 0x10,
    eMediaItemUnknown = 0x10000000,
};

// Host-defined 32-bit values that the plug-in only reports or ignores.
enum eSourceManagerCap : unsigned int {};
enum eSourceManagerDetectCap : unsigned int {};
enum eSourceEventType : unsigned int {};

// Seconds since 1904-01-01 00:00:00 GMT (48 bits, split high/low) and a fraction in 1/65536 s.
#pragma pack(push, 1)
struct UTCDateTime {
    unsigned short highSeconds;
    unsigned int lowSeconds;
    unsigned short fraction;
};
#pragma pack(pop)

// Common header of every record. The preparing party sets propSize; the receiver checks it
// before writing anything.
struct CProp {
    unsigned int propKind;  // written only in the file format record
    unsigned int reserved0;
    unsigned long propSize;
};

inline constexpr unsigned int kRecordNameUnits = 260;
inline constexpr unsigned int kSourceDisplayNameUnits = 1024;

// Filled by IEnumSource::Next.
struct CPropSource {
    CProp header;
    unsigned short sourcePath[kRecordNameUnits];  // mount path: the source identifier
    unsigned short sourceName[kRecordNameUnits];
    unsigned short sourceDisplayName[kSourceDisplayNameUnits];
    unsigned char reserved[520];
    unsigned int sourceType;  // always 6
    unsigned int sourceCaps;  // always 3
    unsigned char managerUID[16];
};
inline constexpr unsigned long kSourceRecordSize = 3648;

class IMediaItem;

// Filled by IEnumMediaItem::Next.
struct CPropMediaItem {
    CProp header;
    unsigned int itemKind;  // always 3
    unsigned int itemType;  // an eMediaItemType
    unsigned short itemName[kRecordNameUnits];
    unsigned short itemText2[kRecordNameUnits];  // always empty
    long long itemTime;                          // seconds since 1970-01-01
    IMediaItem* itemObject;                      // new object; its one reference is the receiver's
};
inline constexpr unsigned long kMediaItemRecordSize = 1080;

// Prepared by the plug-in, filled by the host's IFileFormat::NextFormat.
struct CPropFileFormat {
    CProp header;                 // propKind 4, propSize 40
    unsigned short formatExt[8];  // extension without the dot, zero-terminated in the field
    unsigned int formatType;      // an eMediaItemType
    unsigned int reserved1;
};
inline constexpr unsigned int kFileFormatRecordKind = 4;
inline constexpr unsigned long kFileFormatRecordSize = 40;
