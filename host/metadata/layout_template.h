// Folder and file names below an import's destination from a template such as
// "{year}/{year}-{month}-{day}/{name}". Every field value becomes one safe path component, and
// whatever the values, the result is a relative path that stays below the destination.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/metadata/capture_time.h"

// What a template can name about one file.
struct LayoutFields {
    CaptureTime time;     // {year} {month} {day} {hour} {minute} {second}
    std::string name;     // {name}; {stem}, {ext} and {ext-lower} are cut from it
    std::string folder;   // {folder}: the name of the file's folder on the card
    std::string camera;   // {camera}
    std::string card;     // {card}: the volume label
    std::string job;      // {job}
    uint64_t sequence{};  // {seq}, {seq:N} zero-padded to N digits
};

class LayoutTemplate {
  public:
    // nullopt with `error` saying what is wrong: an unknown or unclosed field, an absolute
    // path, an empty, "." or ".." folder, text that is not UTF-8, or a last part (the file
    // name) with none of {name} {stem} {seq} {hour} {minute} {second}.
    static std::optional<LayoutTemplate> Parse(std::string_view text, std::string& error);

    // The path below the destination, e.g. "2026/2026-12-23/IMG_0001.JPG". An empty camera,
    // card, folder or job, and a component that comes out empty, read "unknown"; a top folder
    // named ".usbsource" (where import reports go) becomes "_usbsource".
    std::string Expand(const LayoutFields& fields) const;

    // The field names, for help and error texts.
    static const char* FieldList();

  private:
    struct Piece {
        std::string literal;  // when `field` is empty
        std::string field;
        int width = 0;  // {seq:N}
    };
    using Component = std::vector<Piece>;
    static bool NamesEachFile(const Component& last);

    std::vector<Component> components_;
};

// A field value made fit for a path component: "/", control characters and invalid UTF-8
// become "_", and a value of only dots becomes "_". May be empty. Expand then cuts each
// component to 255 bytes on a character boundary, keeping a file name's extension.
std::string CleanValue(std::string_view value);
// One path component from any value: CleanValue, "unknown" when empty, at most 255 bytes.
std::string SafeComponent(std::string_view value);

// The stem and extension of a file name: "IMG_0001.JPG" -> "IMG_0001", "JPG". A leading dot
// starts no extension.
std::pair<std::string, std::string> SplitName(std::string_view name);
