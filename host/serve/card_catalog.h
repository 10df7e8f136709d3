// What the page sees of the cards: the removable volumes present and, once asked for, the
// media files of each, kept as plain records the web threads can read while the library's
// thread is busy importing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/client/host_formats.h"
#include "host/client/media_listing.h"
#include "host/client/volume_scan.h"

struct CardEntry {
    std::string id;  // stable while the card stays mounted
    VolumeInfo volume;
};

struct CardFileEntry {
    std::string path;      // absolute, as the library listed it
    std::string relative;  // below the card root
    std::string name;
    std::string type;  // image, raw, video, other
    uint64_t size = 0;
    int64_t modified = 0;
};

using CardFiles = std::vector<CardFileEntry>;

class CardCatalog {
  public:
    // True when the set of cards changed; the files of cards gone are dropped.
    bool SetCards(const std::vector<VolumeInfo>& volumes);
    std::vector<CardEntry> Cards();
    std::optional<CardEntry> Card(const std::string& id);

    // Newest first, as the page shows them: the files of `formats`, without the companions
    // that travel with one of them (when `companions`), which the import brings along.
    void SetFiles(const std::string& id, const MediaListing& listing, const std::string& root,
                  const std::vector<HostFormat>& formats, bool companions);
    std::shared_ptr<const CardFiles> Files(const std::string& id);
    // After an import: a file may have been removed from the card.
    void ForgetFiles(const std::string& id);

  private:
    std::mutex lock_;
    std::vector<CardEntry> cards_;
    std::map<std::string, std::shared_ptr<const CardFiles>> files_;
};

nlohmann::json CardsJson(const std::vector<CardEntry>& cards);
// Files [offset, offset + limit) of the card, with what the page shows of each; `imported`
// tells whether the import history knows a file.
nlohmann::json FilesPageJson(const std::string& cardId, const CardFiles& files, std::size_t offset,
                             std::size_t limit,
                             const std::function<bool(const CardFileEntry&)>& imported);
