/*
 * Describes test cards as lists of paths and sizes, and computes each file's bytes from those two
 * values alone. WriteTree and HoldsContentsOf both go through ContentsOf, so a change to the
 * generator reaches writer and checker together. FindMediaFiles gives the expected listing by
 * running find and filtering its lines by extension.
 */
#include "tests/reliability/card_tree.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/reliability/command.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// 64-bit FNV-1a, wrapping on overflow. The bytes are taken as unsigned so that those of UTF-8
// names above 0x7F are not sign-extended into the upper bits.
uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325;
    for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3;
    return hash;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

}  // namespace

// Names in mixed case are kept as long names on FAT; an all-lower-case 8.3 name would be shown
// upper-cased by fusefat, which ignores the case flags of short names.
std::vector<CardFile> CameraCardTree() {
    // Tests rely on some sizes: the pulled-copy test needs an item above 2 MiB, which only
    // IMG_0002.CR2 is, and the move test one between 16 bytes and 1 MiB. The name of 80 three-byte
    // characters comes to 244 bytes with its extension.
    return {
        {"DCIM/100PHOTO/IMG_0001.JPG", 200 * 1024},
        {"DCIM/100PHOTO/IMG_0002.CR2", 3 * kMiB + 123},
        {"DCIM/100PHOTO/Img_0003.jpg", 0},
        {"DCIM/100PHOTO/NOTES.TXT", 40},
        {"DCIM/101_PANA/P1010001 holiday at the sea, a name far longer than eight.jpg", 5000},
        {"DCIM/Ünïcödé/Фото 001.jpg", 7000},
        {"DCIM/Ünïcödé/日本語の写真.JPG", 9000},
        {"DCIM/Ünïcödé/" + Repeated("写", 80) + ".jpg", 1500},
        {"DCIM/Lv1/Lv2/Lv3/Lv4/Lv5/Lv6/Deep.jpg", 100},
        {"DCIM/.thumbnails/IMG_0001.JPG", 300},
        {"DCIM/.hidden.jpg", 12},
        {"PRIVATE/AVCHD/BDMV/STREAM/00000.MTS", 2 * kMiB},
        {"MISC/readme", 10},
    };
}

std::vector<CardFile> ExfatOnlyFiles() {
    return {
        {"DCIM/Ünïcödé/smile 😀.jpg", 800},
        {"DCIM/Ünïcödé/" + Repeated("长", 250) + ".JPG", 2500},
    };
}

std::vector<CardFile> ManyFilesTree(int count) {
    std::vector<CardFile> tree;
    // The running number keeps paths distinct when the folders wrap round: 123 gives
    // DCIM/123PHOTO/IMG_00123.JPG with 187 bytes, and 200 is back in 100PHOTO.
    for (int i = 0; i < count; ++i) {
        char path[64];
        snprintf(path, sizeof path, "DCIM/%03dPHOTO/IMG_%05d.JPG", 100 + i % 100, i);
        tree.push_back({path, static_cast<uint64_t>(64 + i % 512)});
    }
    return tree;
}

std::string ContentsOf(const CardFile& file) {
    std::string data(file.size, '\0');
    uint64_t state = Fnv1a(file.path);
    for (auto& byte : data) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top byte is taken because the low bits of a generator modulo 2^64 repeat after short
        // periods.
        byte = static_cast<char>(state >> 56);
    }
    return data;
}

void WriteTree(const fs::path& root, const std::vector<CardFile>& tree) {
    for (const auto& file : tree) {
        const fs::path path = root / file.path;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << ContentsOf(file);
    }
}

bool HoldsContentsOf(const fs::path& path, const CardFile& file) {
    std::ifstream in(path, std::ios::binary);
    // Without this a missing file would read as empty and pass for a zero-length one such as
    // Img_0003.jpg.
    if (!in)
        return false;
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return data == ContentsOf(file);
}

bool IsMediaName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = LowerAscii(name.substr(dot + 1));
    return extension == "jpg" || extension == "cr2" || extension == "mts";
}

std::vector<std::string> FindMediaFiles(const std::string& root) {
    // -mindepth 1 spares `root` itself the dot-name test, and -prune stops find from entering a
    // dot folder. %P prints the path without `root`.
    const auto found = RunCommand({"find", root, "-mindepth", "1", "-name", ".*", "-prune", "-o",
                                   "-type", "f", "-printf", "%P\\n"});
    std::vector<std::string> media;
    std::istringstream lines(found.output);
    for (std::string line; std::getline(lines, line);)
        if (IsMediaName(fs::path(line).filename().string()))
            media.push_back(line);
    return media;
}
