// Small pictures for the page's grid, made from the preview a camera embeds in the file (never
// from a full decode of the photo) and scaled down while decoding.
#pragma once

#include <optional>
#include <span>
#include <string>

// The long side a thumbnail is scaled towards; it ends between this and twice this.
inline constexpr int kThumbnailBox = 240;

// Sets up the metadata library once, before threads use it.
void InitThumbnails();

// A JPEG of the file's embedded preview, or nullopt when it has none that can be read: broken
// and hostile files included.
std::optional<std::string> RenderThumbnail(const std::string& path);
// The same for a file's bytes held in memory.
std::optional<std::string> RenderThumbnail(std::span<const unsigned char> bytes);

// The tile shown in place of a picture that could not be made.
const std::string& PlaceholderSvg();
