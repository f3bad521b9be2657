/*
 * Checks how the view options are read from and written to view-options.json, with a temporary
 * folder standing in for the configuration folder. A table of texts goes through the parser and
 * then, as a file, through the loader, because the two answer bad input differently: the parser
 * returns nothing, the loader returns defaults. The other tests save options, compare the exact
 * bytes and folder contents, and load them again. The last one makes a write fail through a hook
 * that stays installed until it is cleared, so it must be reset before the test can leave early.
 */
#include "storage/view_options.hpp"

#include "base/atomic_file.hpp"
#include "support/temp_folder.hpp"
#include "storage/settings_store.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace parlo::storage {
namespace {

using parlo::testing::TempFolder;

struct ViewOptionsCase {
    const char* name;
    std::string text;
    // Empty when the parser must refuse the whole text; a value, even one equal to the defaults,
    // means the text was accepted.
    std::optional<ViewOptions> expected;
};

// Works on its own copy of the options. The map is sorted by layout name, so the order in which a
// caller lists the sizes has no effect on equality or on the saved file.
ViewOptions with_sizes(ViewOptions o, std::map<std::string, WindowSize, std::less<>> sizes) {
    o.window_sizes = std::move(sizes);
    return o;
}

TEST(ViewOptionsReading, FieldsSizesAndDamagedFiles) {
    const auto unusable = std::optional<ViewOptions>{};
    // Sets horizontal to true beside the sizes, which differs from the default. An accepted row
    // thus shows that the other fields were kept, and a refused one that a single bad size
    // discards the whole file: horizontal loads as false again.
    const auto sized = [](std::string_view sizes) { return R"({"horizontal": true, "window_sizes": )" + std::string(sizes) + "}"; };
    // The numeric rows sit on the edges. 356 is 256 + 100, so narrowing to a byte before the check
    // would turn it into the valid 100. For a window side, 16777215 is accepted, while 16777216
    // and 0 are refused.
    const ViewOptionsCase cases[] = {
        {"empty object gives defaults", "{}", ViewOptions{}},
        {"every field",
         R"({"only_speaking": true, "horizontal": true, "size": 150, "hide_me": true, "only_in_voice": true, "reduce_motion": true})",
         ViewOptions{true, true, 150, true, true, true}},
        {"a file from before reduce motion",
         R"({"only_speaking": true, "horizontal": true, "size": 150, "hide_me": true, "only_in_voice": true})",
         ViewOptions{true, true, 150, true, true, false}},
        // The desktop's own wish goes to the pages, never into the file.
        {"the desktop's wish is no stored option", R"({"desktop_reduce_motion": true})", ViewOptions{}},
        {"missing fields keep their defaults", R"({"horizontal": true})", ViewOptions{false, true, 100, false}},
        {"unknown keys are ignored", R"({"theme": [1], "size": 75})", ViewOptions{false, false, 75, false}},
        {"size 125", R"({"size": 125})", ViewOptions{false, false, 125, false}},
        {"window sizes by layout",
         sized(R"({"vertical-100": {"width": 180, "height": 724}, "horizontal-75": {"height": 112, "width": 420, "x": 1}})"),
         with_sizes({.horizontal = true}, {{"vertical-100", {180, 724}}, {"horizontal-75", {420, 112}}})},
        {"largest window size", sized(R"({"vertical-150": {"width": 16777215, "height": 1}})"),
         with_sizes({.horizontal = true}, {{"vertical-150", {16777215, 1}}})},
        {"names that are no layout's are ignored",
         sized(R"({"vertical-110": {"width": 1, "height": 1}, "diagonal-100": 7, "Vertical-100": null})"),
         ViewOptions{.horizontal = true}},
        {"no window sizes", sized("{}"), ViewOptions{.horizontal = true}},

        {"size between the offered ones", R"({"size": 110})", unusable},
        {"size zero", R"({"size": 0})", unusable},
        {"size beyond a byte that wraps to an offered one", R"({"size": 356})", unusable},
        {"size with a fraction", R"({"size": 100.0})", unusable},
        {"size as text", R"({"size": "100"})", unusable},
        {"flag as number", R"({"hide_me": 1})", unusable},
        {"flag null", R"({"only_speaking": null})", unusable},
        {"voice flag as text", R"({"only_in_voice": "yes"})", unusable},
        {"motion flag as text", R"({"reduce_motion": "true"})", unusable},
        {"motion flag as number", R"({"reduce_motion": 0})", unusable},
        {"array form", "[true, false, 100, false]", unusable},
        {"window sizes as a list", sized(R"([{"vertical-100": {"width": 180, "height": 724}}])"), unusable},
        {"window size zero", sized(R"({"vertical-100": {"width": 0, "height": 724}})"), unusable},
        {"window size beyond any window", sized(R"({"vertical-100": {"width": 16777216, "height": 724}})"), unusable},
        {"window size with a fraction", sized(R"({"vertical-100": {"width": 180.5, "height": 724}})"), unusable},
        {"window size without its height", sized(R"({"horizontal-125": {"width": 180}})"), unusable},
        {"window size as a pair", sized(R"({"horizontal-125": [180, 724]})"), unusable},
        {"duplicated key", R"({"horizontal": true, "horizontal": false})", unusable},
        {"cut off", R"({"horizontal": true)", unusable},
        {"empty file", "", unusable},
        {"not UTF-8", "{\"x\": \"\xFF\"}", unusable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_view_options(c.text), c.expected) << c.name;
        // A new folder for each row, so a file from an earlier row cannot supply the result.
        TempFolder dir;
        dir.write("view-options.json", c.text);
        // A refused text must load as defaults: size 110 parses to nothing and loads as 100, while
        // an accepted 75 loads as 75.
        EXPECT_EQ(load_view_options(dir.path()), c.expected.value_or(ViewOptions{})) << c.name;
    }
}

TEST(ViewOptionsFile, ExactBytesAndSettingsLeftAlone) {
    TempFolder dir;
    EXPECT_EQ(load_view_options(dir.path()), ViewOptions{});  // no file yet
    dir.write("settings.json", R"({"pinned": true})");

    // All values but horizontal differ from the defaults, so the reload below cannot pass by
    // falling back to them.
    const ViewOptions changed{true, false, 75, true, true, true};
    ASSERT_TRUE(save_view_options(dir.path(), changed));
    // With no remembered sizes the window_sizes key is left out altogether, and the text ends at
    // the brace without a newline.
    EXPECT_EQ(dir.read("view-options.json"),
              "{\n"
              "  \"only_speaking\": true,\n"
              "  \"horizontal\": false,\n"
              "  \"size\": 75,\n"
              "  \"hide_me\": true,\n"
              "  \"only_in_voice\": true,\n"
              "  \"reduce_motion\": true\n"
              "}");
    EXPECT_EQ(load_view_options(dir.path()), changed);
    EXPECT_EQ(dir.read("settings.json"), R"({"pinned": true})");
    // The full list of names also shows that saving leaves no temporary file behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"settings.json", "view-options.json"}));

    // Remembered window sizes follow the options, by layout name; the pages
    // never see them.
    const ViewOptions sized = with_sizes({.horizontal = true}, {{"vertical-100", {180, 724}}, {"horizontal-150", {900, 200}}});
    ASSERT_TRUE(save_view_options(dir.path(), sized));
    // horizontal-150 comes first although it was given second, since the map's order decides.
    EXPECT_EQ(dir.read("view-options.json"),
              "{\n"
              "  \"only_speaking\": false,\n"
              "  \"horizontal\": true,\n"
              "  \"size\": 100,\n"
              "  \"hide_me\": false,\n"
              "  \"only_in_voice\": false,\n"
              "  \"reduce_motion\": false,\n"
              "  \"window_sizes\": {\n"
              "    \"horizontal-150\": {\n"
              "      \"width\": 900,\n"
              "      \"height\": 200\n"
              "    },\n"
              "    \"vertical-100\": {\n"
              "      \"width\": 180,\n"
              "      \"height\": 724\n"
              "    }\n"
              "  }\n"
              "}");
    EXPECT_EQ(load_view_options(dir.path()), sized);
    EXPECT_EQ(to_json(sized), to_json(ViewOptions{.horizontal = true}));
}

TEST(ViewOptionsFile, FailedWriteKeepsTheOldFileAndUndeterminedFolderFails) {
    TempFolder dir;
    ASSERT_TRUE(save_view_options(dir.path(), ViewOptions{false, true, 125, false}));
    // Only the BytesWritten step fails; the other steps go ahead as usual.
    base::set_write_fault_hook([](base::WriteStep step, const std::filesystem::path&) -> base::Status {
        if (step == base::WriteStep::BytesWritten) return base::fail("No space left on device (os error 28)");
        return {};
    });
    const base::Status failed = save_view_options(dir.path(), ViewOptions{true, true, 150, true});
    // Cleared before the assertions, because a failing ASSERT returns at once and would leave the
    // hook active for later tests.
    base::set_write_fault_hook(nullptr);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().plain(), "No space left on device (os error 28)");
    // Size 125 from the first save, not 150, proves that the failed save did not touch the old
    // file.
    EXPECT_EQ(load_view_options(dir.path()), (ViewOptions{false, true, 125, false}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"view-options.json"});

    // Holds an error instead of a path: loading still gives defaults, but saving has to report
    // failure.
    const base::ConfigDir none = fail(base::Error("app config dir"));
    EXPECT_EQ(load_view_options(none), ViewOptions{});
    EXPECT_FALSE(save_view_options(none, ViewOptions{}));
}

}  // namespace
}  // namespace parlo::storage
