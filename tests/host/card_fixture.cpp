#include "tests/host/card_fixture.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>

#include "host/card/sysroot_writer.h"

namespace fs = std::filesystem;

std::string PatternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 251);
    return bytes;
}

namespace {

void SetModified(const fs::path& path, int64_t seconds) {
    std::error_code ignored;
    fs::last_write_time(
        path,
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))),
        ignored);
}

}  // namespace

const std::vector<FixtureFile>& CardFixture::Media() {
    static const std::vector<FixtureFile> media = {
        {"DCIM/100TEST/IMG_0001.JPG", PatternBytes(70'000, 1), 1718446325},
        {"DCIM/100TEST/IMG_0002.CR3", PatternBytes(250'000, 2), 1718446385},
        {"DCIM/101TEST/MVI_0003.MP4", PatternBytes(400'000, 3), 1718447000},
    };
    return media;
}

const std::vector<FixtureFile>& CardFixture::Others() {
    static const std::vector<FixtureFile> others = {
        {"DCIM/100TEST/NOTES.TXT", "not a medium\n", 1718446000},
        {"DCIM/100TEST/.IMG_0001.JPG", PatternBytes(4096, 4), 1718446000},
        {".Trashes/501/IMG_0099.JPG", PatternBytes(5000, 5), 1718446000},
        {"MISC/AUTPRINT.MRK", "[HDR]\n", 1718446000},
    };
    return others;
}

CardFixture::CardFixture(bool removable, const std::string& folder)
    : card_(work_.path() / folder), systemRoot_(work_.path() / "sysroot"), removable_(removable) {
    for (const auto* files : {&Media(), &Others()}) {
        for (const auto& file : *files) {
            SetModified(work_.WriteFile((fs::path(folder) / file.relative).string(), file.contents),
                        file.modified);
        }
    }
    SetSerial("");
}

void CardFixture::SetSerial(const std::string& serial) {
    WriteSystemRoot(systemRoot_, {{.mountPoint = card(),
                                   .disk = "sdz",
                                   .partition = "sdz1",
                                   .label = kLabel,
                                   .removable = removable_,
                                   .serial = serial}});
}

void CardFixture::AddFile(const std::string& relative, const std::string& contents,
                          int64_t modified) {
    SetModified(work_.WriteFile((card_.filename() / relative).string(), contents), modified);
}

void CardFixture::AddLargeFile(const std::string& relative, uint64_t size) {
    const fs::path path = work_.WriteFile((card_.filename() / relative).string(), "");
    fs::resize_file(path, size);
}

fs::path CardFixture::Dest(const std::string& relative) {
    return work_.MakeDir(relative);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int64_t ModifiedSeconds(const fs::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return -1;
    return status.st_mtim.tv_sec;
}
