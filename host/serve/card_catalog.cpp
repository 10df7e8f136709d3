/*
 * Keeps the present cards and the file lists of those asked for, and turns both into JSON for the
 * page. A new set of volumes replaces the old one and drops the lists of ids that are gone. A list
 * is built outside the lock and then put in place as a shared pointer to const data, so a reader
 * keeps a consistent list while a newer one replaces it. Files are addressed by their position in
 * that sorted list, which is why its order is fixed down to ties.
 */
#include "host/serve/card_catalog.h"

#include <fmt/format.h>
#include <xxhash.h>

#include <algorithm>

#include "host/card/companions.h"
#include "host/client/host_formats.h"
#include "host/client/utf16_text.h"
#include "host/import/import_plan.h"
#include "host/metadata/capture_time.h"
#include "host/metadata/local_time.h"
#include "host/metadata/thumb_cache.h"
#include "host/console/worker_pool.h"

namespace {

// Readers of capture dates at once for one page of items, besides the request's own thread:
// the files are in the page cache or on a card that answers several reads at a time, and a
// page waits for the slowest date.
constexpr std::size_t kDateHelpers = 3;

// The mount path is part of the id, so the same volume mounted elsewhere counts as another card.
// The newline keeps the parts apart: "ab" with "c" and "a" with "bc" would otherwise hash alike.
std::string CardId(const VolumeInfo& volume) {
    const std::string identity = volume.mountPath + '\n' + ToUtf8(volume.identifier);
    // Padded to 16 lowercase hex digits, a form the [0-9a-f]+ in the web routes accepts.
    return fmt::format("{:016x}", XXH3_64bits(identity.data(), identity.size()));
}

// The capture info of files [begin, end), read on a few threads; the calling thread does
// `meanwhile` first, then helps.
std::vector<CaptureInfo> ReadCaptures(const CardFiles& files, std::size_t begin, std::size_t end,
                                      const std::function<void()>& meanwhile) {
    // One pool, started on first use and shared by all later requests, instead of new threads for
    // each page.
    static WorkerPool readers(kDateHelpers);
    // Sized up front so that each index writes its own element and no lock is needed. With begin
    // at 200, index 3 reads files[203] and fills captures[3].
    std::vector<CaptureInfo> captures(end - begin);
    readers.ForEach(
        end - begin,
        [&](std::size_t i) {
            captures[i] = ReadCaptureInfo(files[begin + i].path, files[begin + i].modified);
        },
        meanwhile);
    return captures;
}

}  // namespace

bool CardCatalog::SetCards(const std::vector<VolumeInfo>& volumes) {
    std::vector<CardEntry> cards;
    for (const auto& volume : volumes) cards.push_back({CardId(volume), volume});
    std::lock_guard guard(lock_);
    // The four-iterator form compares the lengths too, so a card added or removed counts as a
    // change, and so does another order. The id covers mount path and identifier; of the other
    // volume fields only the name is compared.
    const bool same = std::equal(cards.begin(), cards.end(), cards_.begin(), cards_.end(),
                                 [](const CardEntry& a, const CardEntry& b) {
                                     return a.id == b.id && a.volume.name == b.volume.name;
                                 });
    if (same)
        return false;
    cards_ = std::move(cards);
    // A card that was merely renamed keeps its id, and with it its file list.
    std::erase_if(files_, [this](const auto& entry) {
        return std::none_of(cards_.begin(), cards_.end(),
                            [&](const CardEntry& card) { return card.id == entry.first; });
    });
    return true;
}

std::vector<CardEntry> CardCatalog::Cards() {
    std::lock_guard guard(lock_);
    // Copied under the lock, so the caller can walk the cards while SetCards replaces them.
    return cards_;
}

std::optional<CardEntry> CardCatalog::Card(const std::string& id) {
    std::lock_guard guard(lock_);
    for (const auto& card : cards_)
        if (card.id == id)
            return card;
    return std::nullopt;
}

void CardCatalog::SetFiles(const std::string& id, const MediaListing& listing,
                           const std::string& root, const std::vector<HostFormat>& formats,
                           bool companions) {
    auto files = std::make_shared<CardFiles>();
    // One entry per item; kNoMain marks a file that stands for itself. Without companion handling
    // that is every file, so none is left out below for travelling with another.
    const auto mains = companions ? FindCompanionMains(listing.items)
                                  : std::vector<std::size_t>(listing.items.size(), kNoMain);
    for (std::size_t i = 0; i < listing.items.size(); ++i) {
        const MediaItem& item = listing.items[i];
        if (mains[i] != kNoMain || !MatchesFormats(item.name, formats))
            continue;
        // A file the import would refuse is not offered either.
        const auto relative = PathBelowRoot(item.path, root);
        if (!relative)
            continue;
        files->push_back(
            {item.path, *relative, item.name, TypeName(item.type), item.size, item.modified});
    }
    // The relative path breaks ties between equal times. Without it, files of one burst could
    // change places between two listings, and with them the indexes the page uses.
    std::sort(files->begin(), files->end(), [](const CardFileEntry& a, const CardFileEntry& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.relative < b.relative;
    });
    // Filtering and sorting are done by now; readers wait just for the pointer to be stored.
    std::lock_guard guard(lock_);
    files_[id] = std::move(files);
}

std::shared_ptr<const CardFiles> CardCatalog::Files(const std::string& id) {
    std::lock_guard guard(lock_);
    const auto found = files_.find(id);
    // Null means not listed yet, or forgotten. A card that was listed but has no matching files
    // gives an empty list instead.
    return found == files_.end() ? nullptr : found->second;
}

void CardCatalog::ForgetFiles(const std::string& id) {
    std::lock_guard guard(lock_);
    // A request that already holds the list goes on with it; the next call to Files finds none.
    files_.erase(id);
}

nlohmann::json CardsJson(const std::vector<CardEntry>& cards) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& card : cards) {
        list.push_back(
            {{"id", card.id}, {"name", card.volume.name}, {"path", card.volume.mountPath}});
    }
    return {{"cards", list}};
}

nlohmann::json FilesPageJson(const std::string& cardId, const CardFiles& files, std::size_t offset,
                             std::size_t limit,
                             const std::function<bool(const CardFileEntry&)>& imported) {
    nlohmann::json items = nlohmann::json::array();
    // A page holds at most 1000 files. With 180 files, offset 150 and limit 200 give [150, 180),
    // and offset 500 gives [180, 180), an empty page.
    const std::size_t end = std::min(files.size(), offset + std::min<std::size_t>(limit, 1000));
    const std::size_t begin = std::min(offset, files.size());
    // When each was taken, from its metadata (read within a bounded part of the file), else
    // its modification time; the date is the group the page puts the file in.
    // The import history is asked while the dates are read.
    std::vector<char> known(end - begin);
    // The callback runs on the calling thread, so `imported` is never called from the pool and may
    // rely on a lock the caller holds. The results in `known` are read after ReadCaptures has
    // returned.
    const std::vector<CaptureInfo> captures = ReadCaptures(files, begin, end, [&] {
        for (std::size_t index = begin; index < end; ++index)
            known[index - begin] = imported(files[index]);
    });
    for (std::size_t index = begin; index < end; ++index) {
        const CardFileEntry& file = files[index];
        const CaptureInfo& capture = captures[index - begin];
        const CaptureTime taken =
            capture.time.value_or(LocalCaptureTime(file.modified, DateSource::Mtime));
        // ISO text begins with YYYY-MM-DD, ten characters, which are cut off below as the day.
        const std::string captured = IsoText(taken);
        // The index counts from the start of the whole list, not of this page, since the thumbnail
        // address hands it back to look the file up.
        nlohmann::json item = {{"index", index},
                               {"path", file.path},
                               {"relative", file.relative},
                               {"name", file.name},
                               {"type", file.type},
                               {"size", file.size},
                               {"modified", LocalIsoTime(file.modified)},
                               {"captured", captured},
                               {"day", captured.substr(0, 10)},
                               {"dateSource", DateSourceName(taken.source)},
                               {"camera", capture.camera},
                               {"imported", known[index - begin] != 0}};
        // Left out when the length is unknown, so its absence doesn't read as zero seconds.
        if (file.type == "video" && capture.duration)
            item["duration"] = *capture.duration;
        // The key is made from path, size and modification time, so a changed file gets a new
        // address and the browser doesn't show its old picture.
        if (file.type != "video")
            item["thumb"] = fmt::format("/api/cards/{}/items/{}/thumb?key={}", cardId, index,
                                        ThumbCache::Key(file.path, file.size, file.modified));
        items.push_back(std::move(item));
    }
    return {{"card", cardId}, {"total", files.size()}, {"offset", offset}, {"items", items}};
}
