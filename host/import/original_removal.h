// The one place that decides whether a card original goes, and the only caller of the item's
// Delete and of its Acquire with the delete flag set. An original goes only on evidence about
// that very file: every counted copy is a regular file of its own, off the card, not the same
// file as another counted copy, read back from its own medium past the caches and equal to the
// card's bytes as read through the file's own entry. Anything less keeps it and says why.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/card/card_entries.h"
#include "platform/linux/tree_copy.h"
#include "plugin/contract/fx_interfaces.h"

// What became of an original.
struct RemovalVerdict {
    bool copied = false;  // Move: a complete copy stands at the target
    bool removed = false;
    std::string keptCause;  // when it stayed
};

// A copy to count, with the read-back its own copy already made, when it made one.
struct CountedCopy {
    std::filesystem::path path;
    std::optional<ReadBack> readBack = {};
    std::pair<dev_t, ino_t> identity = {};  // of the file that read-back was made of
};

// The cause given for a file the camera marked read-only.
inline constexpr const char* kProtectedCause = "protected on the camera";
// The causes given for a card that takes no removals, and for a folder this user may not change.
inline constexpr const char* kReadOnlyCardCause = "the card is read-only";
inline constexpr const char* kPermissionCause = "permission denied on the card";

class OriginalRemoval {
  public:
    explicit OriginalRemoval(const CardEntries& card) : card_(card) {}

    // The card file `shown` as the item lists it: its own entry, open, or the cause why not.
    OpenCardFile OpenOriginal(const std::string& shown, uint64_t size, int64_t modified) const;

    // Why a removal of `original` could not go ahead whatever its copies, or empty: what a dry
    // run foresees.
    std::string Foresee(const OpenCardFile& original) const;

    // Copies the item to `target` (which must not exist; its folder must) with the library's
    // verified move when the destination is fit for it: the library reads the copy back and the
    // original again before it removes it. Otherwise a plain copy, the original kept. Answers
    // Acquire's result; `verdict` says what became of the original once a copy was made.
    FxResult Move(IMediaItem& item, const std::string& shown, const OpenCardFile& original,
                  const std::filesystem::path& target, const std::u16string& targetUnits,
                  bool (*progress)(long&), RemovalVerdict& verdict) const;

    // Removes the original once each of `copies` is proven as above; the card file is hashed
    // through `original`, and once more right before the removal.
    RemovalVerdict RemoveProven(IMediaItem& item, const std::string& shown,
                                const OpenCardFile& original,
                                const std::vector<CountedCopy>& copies) const;

    // A removal the user asked for by name: refused when the name is shared. `original`
    // serves only to name the cause of a refusal.
    FxResult Delete(IMediaItem& item, const std::string& shown, const OpenCardFile& original,
                    std::string& cause) const;

    // Why the card kept an original it was asked to remove, in plain words.
    std::string RefusalCause(const std::string& shown, const OpenCardFile& original) const;

  private:
    // Empty when `copy` is a copy that counts, else why not; `seen` holds the copies before it.
    std::string CheckCopy(const CountedCopy& copy, const OpenCardFile& original, uint64_t cardHash,
                          std::vector<std::pair<dev_t, ino_t>>& seen) const;

    const CardEntries& card_;
};
