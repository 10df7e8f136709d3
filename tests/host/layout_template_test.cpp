// Layout templates: every field, the cleaning of values, and paths that stay below the
// destination whatever the values hold.
#include <gtest/gtest.h>

#include "host/metadata/layout_template.h"

namespace {

// The one-digit month, day and time numbers make zero padding visible: month 3 has to come out as
// 03.
LayoutFields Sample() {
    LayoutFields fields;
    fields.time.year = 2026;
    fields.time.month = 3;
    fields.time.day = 4;
    fields.time.hour = 5;
    fields.time.minute = 6;
    fields.time.second = 7;
    fields.name = "IMG_0001.JPG";
    fields.folder = "100CANON";
    fields.camera = "Canon EOS R5";
    fields.card = "EOS_DIGITAL";
    fields.job = "wedding";
    fields.sequence = 42;
    return fields;
}

// Returns a refusal as "error: " plus its message, so a layout that fails to parse shows its
// reason in the comparison instead of an empty result being dereferenced.
std::string Expand(const char* text, const LayoutFields& fields) {
    std::string error;
    const auto layout = LayoutTemplate::Parse(text, error);
    return layout ? layout->Expand(fields) : "error: " + error;
}

TEST(LayoutTemplate, ExpandsEveryField) {
    struct Case {
        const char* layout;
        const char* expected;
    };
    // The width in {seq:N} is a minimum: 42 becomes 0042 with 4 and stays 42 with 1.
    const Case cases[] = {
        {"{year}/{year}-{month}-{day}/{name}", "2026/2026-03-04/IMG_0001.JPG"},
        {"{hour}{minute}{second}_{stem}.{ext-lower}", "050607_IMG_0001.jpg"},
        {"{camera}/{card}/{folder}/{stem}.{ext}", "Canon EOS R5/EOS_DIGITAL/100CANON/IMG_0001.JPG"},
        {"{job}-{seq}.{ext}", "wedding-42.JPG"},
        {"{job}-{seq:4}.{ext}", "wedding-0042.JPG"},
        {"{seq:1}", "42"},
        {"plain/x{seq}.raw", "plain/x42.raw"},
        {"{year}{month}{day}_{hour}{minute}{second}", "20260304_050607"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Expand(row.layout, Sample()), row.expected) << row.layout;
}

TEST(LayoutTemplate, RefusesTemplatesThatCouldLeaveTheDestination) {
    const char* refused[] = {
        "",
        "/{year}/{name}",
        "{year}//{name}",
        "{year}/../{name}",
        "./{name}",
        "{name}/",
        "{year}/..",
        "{yaer}/{name}",
        "{seq:0}",
        "{seq:12}",
        "{name:4}",
        "{year",
        "year}",
        "a\nb",
        // Every file of a day under one name.
        "{year}/{year}-{month}-{day}",
        "{year}/photo.jpg",
        "{camera}_{ext}",
        // Not UTF-8.
        "\xc3/{name}",
        "\xff\xfe{year}/{name}",
    };
    for (const char* text : refused) {
        // Fresh for each template, so the message of an earlier refusal cannot pass for an
        // explanation of this one.
        std::string error;
        EXPECT_FALSE(LayoutTemplate::Parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Not UTF-8 and longer than a folder name may be: refused, never cut to size.
    const std::string longBroken = std::string(300, '\xff') + "/{name}";
    std::string error;
    EXPECT_FALSE(LayoutTemplate::Parse(longBroken, error));
    LayoutTemplate::Parse("{yaer}/{name}", error);
    EXPECT_NE(error.find("{yaer}"), std::string::npos) << error;
    EXPECT_NE(error.find("{ext-lower}"), std::string::npos) << error;  // lists the fields
}

TEST(LayoutTemplate, CleansEveryValueIntoOnePathComponent) {
    struct Case {
        const char* what;
        LayoutFields fields;
        const char* layout;
        // A std::string, because some rows compute their result, and a pointer into such a
        // temporary would dangle once the row is built.
        std::string expected;
    };
    // Applies the change to its own Sample() and returns that by value, so no row sees another
    // row's changes.
    auto with = [](auto change) {
        LayoutFields fields = Sample();
        change(fields);
        return fields;
    };
    const std::string longStem(300, 'a');
    // The last character takes two bytes, so a cut at 255 bytes would leave a lone \xc3. The
    // expected folder therefore drops the whole character and keeps 254 bytes.
    const std::string accented = std::string(254, 'x') + "\xc3\xa9";  // 256 bytes
    // Dots are replaced where they would make up a whole component: ".." becomes "_". In
    // "../../etc" the slashes become underscores, and ".._.._etc" is then an ordinary name that
    // may keep its dots. A long name gives up stem bytes, not its extension: 251 + 4 = 255.
    const Case cases[] = {
        {"slash in a value", with([](auto& f) { f.camera = "EOS/R5"; }), "{camera}/{name}",
         "EOS_R5/IMG_0001.JPG"},
        {"dot-dot value", with([](auto& f) { f.job = ".."; }), "{job}/{name}", "_/IMG_0001.JPG"},
        {"dot value", with([](auto& f) { f.card = "."; }), "{card}/{name}", "_/IMG_0001.JPG"},
        {"dots spelt with a literal", with([](auto& f) { f.job = "."; }), "{job}./{name}",
         "_./IMG_0001.JPG"},
        {"path in a value", with([](auto& f) { f.job = "../../etc"; }), "{job}/{name}",
         ".._.._etc/IMG_0001.JPG"},
        {"control characters", with([](auto& f) {
             // Two literals, because a \x escape takes in every hex digit after it: written
             // together, the C would become part of the number.
             f.camera =
                 "A\nB\x7f"
                 "C";
         }),
         "{camera}/{name}", "A_B_C/IMG_0001.JPG"},
        {"invalid UTF-8", with([](auto& f) { f.camera = "A\xff\xc3"; }), "{camera}/{name}",
         "A__/IMG_0001.JPG"},
        {"empty value", with([](auto& f) { f.camera.clear(); }), "{camera}/{name}",
         "unknown/IMG_0001.JPG"},
        {"no extension", with([](auto& f) { f.name = "README"; }), "{stem}.{ext}", "README."},
        {"report folder", with([](auto& f) { f.job = ".usbsource"; }), "{job}/{name}",
         "_usbsource/IMG_0001.JPG"},
        {"long name keeps its extension", with([&](auto& f) { f.name = longStem + ".JPG"; }),
         "{name}", std::string(251, 'a') + ".JPG"},
        {"long folder", with([&](auto& f) { f.job = longStem; }), "{job}/{seq}",
         std::string(255, 'a') + "/42"},
        {"cut on a character boundary", with([&](auto& f) { f.job = accented; }), "{job}/{seq}",
         std::string(254, 'x') + "/42"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Expand(row.layout, row.fields), row.expected) << row.what;
}

TEST(LayoutTemplate, NoValueLeadsOutsideTheDestination) {
    const char* hostile[] = {"..", ".", "/", "../..", "/etc/passwd", "", "a/../../b", "\x01"};
    for (const char* value : hostile) {
        LayoutFields fields = Sample();
        fields.name = fields.folder = fields.camera = fields.card = fields.job = value;
        // Camera and card stand side by side without a slash, so two values of "." would join into
        // ".." although neither is that alone.
        const std::string path = Expand("{folder}/{camera}{card}/{job}/{name}", fields);
        EXPECT_FALSE(path.starts_with('/')) << path;
        std::size_t start = 0;
        // Without a further slash, slash becomes path.size(), so the next start lies past the end
        // and the loop stops. The <= lets a trailing slash produce one last, empty component,
        // which then fails the check: for "a/", start reaches 2, the size.
        for (std::size_t slash; start <= path.size(); start = slash + 1) {
            slash = path.find('/', start);
            if (slash == std::string::npos)
                slash = path.size();
            const std::string component = path.substr(start, slash - start);
            EXPECT_TRUE(!component.empty() && component != "." && component != "..")
                << "value " << value << " gave " << path;
        }
    }
}

// A dot at the very start does not begin an extension, so ".hidden" is all stem. The parentheses
// around each pair keep its commas from splitting the macro's arguments.
TEST(LayoutTemplate, SplitsNamesAtTheLastDot) {
    EXPECT_EQ(SplitName("IMG_0001.JPG"), (std::pair<std::string, std::string>{"IMG_0001", "JPG"}));
    EXPECT_EQ(SplitName("a.b.CR3"), (std::pair<std::string, std::string>{"a.b", "CR3"}));
    EXPECT_EQ(SplitName(".hidden"), (std::pair<std::string, std::string>{".hidden", ""}));
    EXPECT_EQ(SplitName("NAME"), (std::pair<std::string, std::string>{"NAME", ""}));
}

}  // namespace
