// Turns SOURCE from the command line into an open source, explaining every failure.
#pragma once

#include <optional>
#include <string_view>

#include "host/client/fx_ref.h"
#include "host/client/media_listing.h"
#include "host/client/volume_scan.h"
#include "host/console/output.h"

struct OpenSource {
    VolumeInfo volume;
    FxRef<ISource> source;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// The hint given whenever no removable volume turns up.
extern const char* const kNoVolumeHint;

// nullopt after reporting the failure; `exitCode` then says how to end.
std::optional<OpenSource> OpenNamedSource(ISourceManager& manager, Output& out,
                                          std::string_view source, int& exitCode);

// Says that the items of an open source could not be listed, and why.
void ReportListingFailure(Output& out, const OpenSource& open, FxResult result);

// The items of `kinds` on an open source; nullopt after reporting why they could not be listed.
std::optional<MediaListing> ListOpenSource(Output& out, OpenSource& open, ItemKinds kinds);
