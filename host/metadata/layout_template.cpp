/*
 * Compiles a path template into components made of literal and field pieces, then expands them
 * into a relative path for each file. Parse does all checking of the template text up front, so
 * Expand has no error path and deals only with odd field values. Field values pass through
 * CleanValue before they are joined with literals, and the joined component is then checked again,
 * because harmless pieces can combine into a special name. Lengths are cut last, on UTF-8
 * character boundaries.
 */
#include "host/metadata/layout_template.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr std::size_t kMaxComponentBytes = 255;
constexpr std::string_view kReportFolder = ".usbsource";

constexpr std::array<std::string_view, 15> kFields = {
    "year", "month",     "day",    "hour", "minute", "second", "name", "stem",
    "ext",  "ext-lower", "camera", "card", "folder", "seq",    "job"};

// ParseField relies on this list to refuse unknown names, while FieldValue has a branch for them.
// A new field has to be added to both, and to FieldList for the help text.
bool KnownField(std::string_view name) {
    return std::find(kFields.begin(), kFields.end(), name) != kFields.end();
}

// Bytes of one well-formed UTF-8 character at `text[at]`, 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (lead < 0x80)
        return 1;
    // 0xc0 and 0xc1 are left out because they could only start overlong forms, and leads above
    // 0xf4 would pass U+10FFFF. A stray continuation byte also ends up as 0.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80)
            return 0;
    }
    // Safe to read: one-byte characters have returned already, and the length test covered the
    // rest.
    const auto second = static_cast<unsigned char>(text[at + 1]);
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) ||
        (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f))
        return 0;
    return length;
}

// At most `limit` bytes of valid UTF-8 text, cut before a character that would not fit.
std::string CutToBytes(std::string_view text, std::size_t limit) {
    // `end` only moves over whole characters, so the cut never splits one. An invalid byte also
    // ends the text.
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = Utf8Length(text, end);
        if (length == 0 || end + length > limit)
            break;
        end += length;
    }
    return std::string(text.substr(0, end));
}

// A component longer than a file system allows loses the end of its stem, not its extension.
std::string FitComponent(const std::string& component, bool isFileName) {
    if (component.size() <= kMaxComponentBytes)
        return component;
    if (isFileName) {
        const auto [stem, extension] = SplitName(component);
        // With extension "JPG" the stem gets 255 - 3 - 1 = 251 bytes, and the dot and extension
        // bring it back to 255. An extension of 127 bytes or more is not kept whole, since it
        // would crowd out the stem; the component is then cut as plain text.
        if (!extension.empty() && extension.size() < kMaxComponentBytes / 2) {
            return CutToBytes(stem, kMaxComponentBytes - extension.size() - 1) + "." + extension;
        }
    }
    return CutToBytes(component, kMaxComponentBytes);
}

bool ValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which UTF-8 bytes can be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string FieldValue(const std::string& field, int width, const LayoutFields& fields) {
    const CaptureTime& time = fields.time;
    if (field == "year")
        return fmt::format("{:04}", time.year);
    if (field == "month")
        return fmt::format("{:02}", time.month);
    if (field == "day")
        return fmt::format("{:02}", time.day);
    if (field == "hour")
        return fmt::format("{:02}", time.hour);
    if (field == "minute")
        return fmt::format("{:02}", time.minute);
    if (field == "second")
        return fmt::format("{:02}", time.second);
    // The width is a minimum: 7 with width 4 gives "0007", 12345 stays "12345", and width 0 from a
    // plain {seq} adds no padding.
    if (field == "seq")
        return fmt::format("{:0{}}", fields.sequence, width);
    // The name fields are returned even when empty, as {ext} is for a file without an extension;
    // Expand replaces the component only if nothing else fills it.
    const auto [stem, extension] = SplitName(fields.name);
    if (field == "name")
        return fields.name;
    if (field == "stem")
        return stem;
    if (field == "ext")
        return extension;
    if (field == "ext-lower")
        return Lower(extension);
    // A name that is not known reads as such, rather than vanishing from the path.
    std::string_view text = fields.job;
    // Job is the starting value, so a field that matches no branch would expand to the job's text.
    if (field == "camera")
        text = fields.camera;
    else if (field == "card")
        text = fields.card;
    else if (field == "folder")
        text = fields.folder;
    return text.empty() ? "unknown" : std::string(text);
}

// "{seq:4}" -> seq, 4. nullopt for anything but a known field with an optional width on seq.
std::optional<std::pair<std::string, int>> ParseField(std::string_view inside) {
    // Without a colon, substr takes the whole text as the name.
    const std::size_t colon = inside.find(':');
    const std::string name(inside.substr(0, colon));
    if (!KnownField(name))
        return std::nullopt;
    if (colon == std::string_view::npos)
        return std::pair{name, 0};
    const std::string_view width = inside.substr(colon + 1);
    // The width is a single digit from 1 to 9, so "{seq:0}", "{seq:10}" and "{year:4}" are all
    // refused.
    if (name != "seq" || width.size() != 1 || width[0] < '1' || width[0] > '9')
        return std::nullopt;
    return std::pair{name, width[0] - '0'};
}

}  // namespace

// "{year}/{month}/{day}" would give every file of a day the same name, made unique only by
// conflict renames: a folder-only layout is a mistake, not a choice.
bool LayoutTemplate::NamesEachFile(const Component& last) {
    static constexpr std::string_view kDistinct[] = {"name", "stem",   "seq",
                                                     "hour", "minute", "second"};
    // Literal pieces have an empty field and match nothing here. One distinguishing field anywhere
    // in the component is enough.
    for (const Piece& piece : last) {
        if (std::find(std::begin(kDistinct), std::end(kDistinct), piece.field) !=
            std::end(kDistinct))
            return true;
    }
    return false;
}

const char* LayoutTemplate::FieldList() {
    return "{year} {month} {day} {hour} {minute} {second} {name} {stem} {ext} {ext-lower} "
           "{camera} {card} {folder} {seq} {seq:N} {job}";
}

// Scans the text once, collecting literal bytes until a field or a slash closes them. On failure
// `error` is set; on success it is left as it was.
std::optional<LayoutTemplate> LayoutTemplate::Parse(std::string_view text, std::string& error) {
    LayoutTemplate layout;
    if (text.empty() || text.front() == '/') {
        error = "the layout must be a relative path such as {year}/{month}/{name}";
        return std::nullopt;
    }
    // Its text goes into every destination path, which must be UTF-8.
    if (!ValidUtf8(text)) {
        error = "the layout is not valid UTF-8";
        return std::nullopt;
    }
    Component component;
    std::string literal;
    // Stores the pending literal as a piece, and does nothing when there is none, so adjacent
    // fields produce no empty pieces between them.
    auto endLiteral = [&] {
        if (!literal.empty())
            component.push_back({literal, {}, 0});
        literal.clear();
    };
    auto endComponent = [&]() -> bool {
        endLiteral();
        // Only a component that is a lone literal can be judged here; dots beside a field depend
        // on its value and are checked in Expand.
        const bool dots = component.size() == 1 && component[0].field.empty() &&
                          (component[0].literal == "." || component[0].literal == "..");
        // An empty component comes from "a//b" or from a trailing slash, which reaches this
        // through the call after the loop.
        if (component.empty() || dots) {
            error = "the layout has an empty, \".\" or \"..\" folder";
            return false;
        }
        layout.components_.push_back(std::move(component));
        component.clear();
        return true;
    };
    // Going byte by byte is sound because the text is valid UTF-8: bytes of multi-byte characters
    // are 0x80 or above and cannot match the ASCII characters tested here.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/') {
            if (!endComponent())
                return std::nullopt;
        } else if (c == '{') {
            // The search may run past a slash: in "{year/{name}" it finds the last brace, and
            // "year/{name" is then refused as an unknown field.
            const std::size_t close = text.find('}', i);
            const auto field = close == std::string_view::npos
                                   ? std::nullopt
                                   : ParseField(text.substr(i + 1, close - i - 1));
            if (!field) {
                const std::string_view bad = text.substr(
                    i, close == std::string_view::npos ? std::string_view::npos : close - i + 1);
                error = fmt::format("unknown field {} in the layout; the fields are {}", bad,
                                    FieldList());
                return std::nullopt;
            }
            // The literal before the field must be stored first, or the pieces would come out in
            // the wrong order.
            endLiteral();
            component.push_back({{}, field->first, field->second});
            // Leaves i on the closing brace; the loop's increment steps over it.
            i = close;
        } else if (c == '}' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            error = "the layout holds a stray \"}\" or a control character";
            return std::nullopt;
        } else {
            literal += c;
        }
    }
    if (!endComponent())
        return std::nullopt;
    // back() is valid because the endComponent call above has just added a component.
    if (!NamesEachFile(layout.components_.back())) {
        error =
            "the layout's last part is each file's name: put {name}, {stem}, {seq} or a "
            "time of day in it";
        return std::nullopt;
    }
    return layout;
}

std::string LayoutTemplate::Expand(const LayoutFields& fields) const {
    std::string path;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        std::string component;
        for (const Piece& piece : components_[i]) {
            // Cleaning each value keeps a slash in a camera or card name from creating an extra
            // folder. Literals need none, as Parse has already split them at slashes and refused
            // control characters.
            component += piece.field.empty()
                             ? piece.literal
                             : CleanValue(FieldValue(piece.field, piece.width, fields));
        }
        // Literal text next to a field can still spell "..": "{stem}." with stem ".".
        if (component == "." || component == "..")
            component = "_";
        // Happens when each field in the component is empty and there is no literal, such as a
        // lone {ext} for a file without an extension.
        if (component.empty())
            component = "unknown";
        // The destination's own folder for import reports is never a layout's.
        if (i == 0 && component == kReportFolder)
            component = "_usbsource";
        if (!path.empty())
            path += '/';
        // Only the last component is a file name whose extension is worth keeping; in a folder
        // name a dot has no such meaning.
        path += FitComponent(component, i + 1 == components_.size());
    }
    return path;
}

std::string SafeComponent(std::string_view value) {
    const std::string clean = CleanValue(value);
    // Cut as plain text, so a long value may lose its extension here.
    return clean.empty() ? "unknown" : CutToBytes(clean, kMaxComponentBytes);
}

std::string CleanValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t length = Utf8Length(value, i);
        const auto byte = static_cast<unsigned char>(value[i]);
        if (length == 0 || byte < 0x20 || byte == 0x7f || byte == '/') {
            out += '_';
            // An invalid byte is skipped alone, so each one gets its own "_" and decoding resumes
            // at the next byte. "a/b" becomes "a_b".
            i += length == 0 ? 1 : length;
            continue;
        }
        out.append(value.substr(i, length));
        i += length;
    }
    // Stops "." and ".." from acting as path steps; "..." is replaced too. An empty value stays
    // empty, leaving the choice of a substitute to the caller.
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos)
        return "_";
    return out;
}

std::pair<std::string, std::string> SplitName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // The last dot decides: "a.tar.gz" gives "a.tar" and "gz", ".hidden" is all stem, and "name."
    // has an empty extension.
    if (dot == std::string_view::npos || dot == 0)
        return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}
