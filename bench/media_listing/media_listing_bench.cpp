// Lists a card tree the way the host does, for bench.sh to time against find.
//   generate ROOT   builds the tree: 10 x 99 photo folders of 100 entries, 1 in 10 not media
//   list ROOT       EnumMediaItems alone, then Release
//   read ROOT       as list, plus Next over every item, reading its properties and releasing it;
//                   prints the items read and the peak memory the listing added (KiB)
//   stat ROOT       times the fresh reading each item needs alone (ns): one fstatat of every
//                   listed name relative to its open folder, for the floor under "read"
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/create_media_enumerator.h"
#include "plugin/cusb_manager.h"
#include "tests/support/host_formats.h"
#include "text/transcode.h"

namespace {

constexpr int kTopFolders = 10;
constexpr int kPhotoFolders = 99;
constexpr int kEntriesPerFolder = 100;

int Generate(const std::string& root) {
    const char* extensions[] = {
        "JPG", "JPG", "JPG", "CR2", "MOV",
        "JPG", "MP4", "JPG", "JPG", "THM"};  // THM is not declared: one name in ten is dropped
    for (int top = 0; top < kTopFolders; ++top) {
        for (int photo = 0; photo < kPhotoFolders; ++photo) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "/DCIM%d/%03dPHOTO", top, 100 + photo);
            const std::string path = root + folder;
            std::filesystem::create_directories(path);
            for (int i = 0; i < kEntriesPerFolder; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "/IMG_%04d.%s", i, extensions[i % 10]);
                std::ofstream(path + name) << "x";
            }
        }
    }
    return 0;
}

// The host's formats: common camera extensions, each with a type of its own.
HostFormats CameraFormats() {
    static const char16_t* const kExtensions[] = {u"jpg", u"jpeg", u"cr2", u"nef", u"arw",  u"dng",
                                                  u"mov", u"mp4",  u"mts", u"avi", u"heic", u"png"};
    std::vector<DeclaredFormat> formats;
    for (unsigned int i = 0; i < std::size(kExtensions); ++i)
        formats.push_back({kExtensions[i], 100 + i});
    return HostFormats(std::move(formats));
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

size_t ReadEveryItem(IEnumMediaItem* listing) {
    size_t items = 0;
    std::vector<unsigned short> text(4096);
    for (;;) {
        CPropMediaItem record{};
        record.header.propSize = kMediaItemRecordSize;
        if (listing->Next(&record.header) != FX_OK)
            return items;
        void* out = nullptr;
        record.itemObject->QueryInterface(kIidMediaItemProperties, &out);
        auto* properties = static_cast<IMediaItemProperties*>(out);
        long long time = 0;
        unsigned long size = 0;
        properties->GetName(text.data(), text.size());
        properties->GetAbsName(text.data(), text.size());
        properties->GetTime(time);
        properties->GetSize(size);
        properties->GetType();
        properties->Release();
        record.itemObject->Release();
        ++items;
    }
}

std::vector<std::string> ListedPaths(IEnumMediaItem* listing) {
    std::vector<std::string> paths;
    std::vector<unsigned short> text(4096);
    for (;;) {
        CPropMediaItem record{};
        record.header.propSize = kMediaItemRecordSize;
        if (listing->Next(&record.header) != FX_OK)
            return paths;
        void* out = nullptr;
        record.itemObject->QueryInterface(kIidMediaItemProperties, &out);
        auto* properties = static_cast<IMediaItemProperties*>(out);
        properties->GetAbsName(text.data(), text.size());
        paths.push_back(ToUtf8(UString(text.data())));
        properties->Release();
        record.itemObject->Release();
    }
}

void TimeStats(IEnumMediaItem* listing) {
    const std::vector<std::string> paths = ListedPaths(listing);
    const auto start = std::chrono::steady_clock::now();
    struct stat status {};
    std::string folder;
    int folderFd = -1;
    for (const std::string& path : paths) {
        const size_t slash = path.rfind('/');
        if (folderFd < 0 || path.compare(0, slash, folder) != 0 || folder.size() != slash) {
            if (folderFd >= 0)
                close(folderFd);
            folder.assign(path, 0, slash);
            folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        fstatat(folderFd, path.c_str() + slash + 1, &status, AT_SYMLINK_NOFOLLOW);
    }
    if (folderFd >= 0)
        close(folderFd);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
}

enum class Mode { List, Read, Stat };

int List(const std::string& root, Mode mode) {
    HostFormats formats = CameraFormats();
    CUSBManager manager;
    manager.SetSupportedFileFormats(&formats);
    const long before = PeakKiB();
    IEnumMediaItem* listing = nullptr;
    if (CreateMediaItemEnumerator(eMediaItemFile, FromUtf8(root), &listing) != FX_OK)
        return 1;
    if (mode == Mode::Stat)
        TimeStats(listing);
    const size_t items = mode == Mode::Read ? ReadEveryItem(listing) : 0;
    listing->Release();
    if (mode == Mode::Read)
        std::printf("items %zu peak_added_kib %ld\n", items, PeakKiB() - before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s generate|list|read|stat ROOT\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "generate")
        return Generate(argv[2]);
    if (mode == "list")
        return List(argv[2], Mode::List);
    if (mode == "read")
        return List(argv[2], Mode::Read);
    if (mode == "stat")
        return List(argv[2], Mode::Stat);
    return 2;
}
