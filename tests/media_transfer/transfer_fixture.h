// Shared frame of the acquire and delete suites: a temporary folder, a system log that keeps
// its lines, a progress callback that records its calls, and items built on real files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/cusb_media_item.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_dir.h"

// The callback is a plain function, so what it saw lives in statics; reset per test.
struct ProgressRecord {
    static inline int calls = 0;
    static inline long lastValue = 0;
    static bool Record(long& value);  // answers false: the answer must change nothing
    static void Reset() { calls = 0, lastValue = 0; }
};

struct ItemRelease {
    void operator()(CUSBMediaItem* item) const { item->Release(); }
};
using ItemPtr = std::unique_ptr<CUSBMediaItem, ItemRelease>;

ItemPtr MakeItem(const std::string& folder, const std::string& name,
                 eMediaItemType type = eMediaItemFile);
// Declares one format that every name matches.
void DeclareAnyFormat();
// Every file item of a listing.
std::vector<ItemPtr> ListFiles(IEnumMediaItem* listing);
// The same of a folder known by its path, each name counting as media.
std::vector<ItemPtr> ListFilesBelow(const std::string& root);
// Acquire with the recording callback and a UTF-8 destination.
FxResult AcquireTo(CUSBMediaItem& item, const std::string& destination, bool deleteAfter);

std::string ReadFile(const std::string& path);
void WriteWhole(const std::string& path, const std::string& data);
bool Exists(const std::string& path);                            // without following a final link
std::vector<std::string> EntryNames(const std::string& folder);  // sorted, hidden ones too
std::string Contents(size_t size, unsigned seed = 1);            // deterministic test data
// Every entry below `root` by relative path: a file's contents, "<folder>", "<link>" or
// "<other>".
std::map<std::string, std::string> Snapshot(const std::string& root);

class TransferTest : public ::testing::Test {
  protected:
    void SetUp() override { ProgressRecord::Reset(); }
    std::string Path(const std::string& relative) const { return dir_.str() + "/" + relative; }

    TempDir dir_;
    RecordingLog log_;
    ScopedService<SystemLog> logGuard_{&log_};
};
