/*
 * Checks how the overlay window's place and size are computed, stored and brought back. Raw window
 * readings become logical geometry, which is tested against monitor layouts, turned to and from
 * JSON text, and saved to a file after a delay. The saving tests share a fixture: moves go into
 * the saver, the fixture queues the tasks it schedules, and run_scheduled plays them as a timer
 * would. The written file, a write counter and the caught log lines are the evidence. The
 * remaining tests cover the size that belongs to a layout and fitting a window onto the screens.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <vector>

#include "base/atomic_file.hpp"
#include "logging/log.hpp"
#include "storage/overlay_geometry.hpp"
#include "ui/geometry_saver.hpp"
#include "support/temp_folder.hpp"

namespace parlo::base {
namespace {

// Width and height are divided by the scale, but the position stays as read: at 1.5, 480 x 720
// becomes 320 x 480 while x remains 3000. 301 / 2 = 150.5 rounds to 151, and 300.9 / 2 = 150.45 to
// 150. The one-pixel minimum applies before rounding: 1.5 / 2 = 0.75 would round up to 1, yet the
// reading is refused.
TEST(OverlayGeometry, ReadingBecomesLogicalSizeRoundedAndSaturated) {
    struct Case {
        const char* name;
        storage::WindowReading reading;
        std::optional<storage::WindowGeometry> expected;
    };
    // Far above 4294967295, the largest 32-bit unsigned value. Converting such a double straight
    // to that type is undefined in C++, so the limit has to be applied before the conversion.
    constexpr double huge = 1e12;
    const Case cases[] = {
        {"plain", {false, 10, -20, 320, 480, 1.0}, storage::WindowGeometry{10, -20, 320, 480}},
        {"scaled 1.5", {false, 3000, 40, 480, 720, 1.5}, storage::WindowGeometry{3000, 40, 320, 480}},
        {"half rounds away from zero", {false, 0, 0, 301, 177, 2.0}, storage::WindowGeometry{0, 0, 151, 89}},
        {"below half rounds down", {false, 0, 0, 300.9, 177.9, 2.0}, storage::WindowGeometry{0, 0, 150, 89}},
        {"saturates at 2^32-1", {false, 0, 0, huge, huge, 1.0},
         storage::WindowGeometry{0, 0, std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()}},
        {"minimized", {true, 0, 0, 320, 480, 1.0}, std::nullopt},
        {"under one logical pixel", {false, 0, 0, 1.5, 480, 2.0}, std::nullopt},
        {"zero scale", {false, 0, 0, 320, 480, 0.0}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(geometry_from_reading(c.reading), c.expected) << c.name;
}

// Window positions and monitor rectangles are in physical pixels, while the window's size is
// logical and grows with the monitor's scale. Left and top edges belong to a monitor, right and
// bottom edges do not: -160 + 160 = 0 is on screen and -161 + 160 = -1 is off, 1053 + 26 = 1079 is
// on and 1054 + 26 = 1080 is off.
TEST(OverlayGeometry, OnScreenTestUsesTheTopStripOfEachMonitorLayout) {
    const std::vector<storage::Monitor> single{{0, 0, 1920, 1080, 1.0}};
    const std::vector<storage::Monitor> scaled{{1920, 0, 2560, 1440, 1.5}};
    // The left monitor covers x from -1280 up to 0 and y from 200 up to 1224. A test point at y =
    // 100 + 26 = 126 is therefore above it, although x = -840 is within its width.
    const std::vector<storage::Monitor> left_of_primary{{-1280, 200, 1280, 1024, 1.0}, {0, 0, 1920, 1080, 1.0}};
    const std::vector<storage::Monitor> none{};
    struct Case {
        const char* name;
        storage::WindowGeometry placement;
        // The rows point at the layouts above instead of copying them, so those vectors must
        // outlive the table.
        const std::vector<storage::Monitor>* monitors;
        bool on_screen;
    };
    const Case cases[] = {
        {"inside", {100, 100, 320, 480}, &single, true},
        // The test point is x + width/2, y + 26: the window may hang off the
        // left edge by almost half its width.
        {"centre line just inside the left edge", {-160, 0, 320, 480}, &single, true},
        {"centre line just off the left edge", {-161, 0, 320, 480}, &single, false},
        {"top strip just inside the bottom", {0, 1053, 320, 480}, &single, true},
        {"top strip on the bottom edge", {0, 1054, 320, 480}, &single, false},
        {"above the screen", {0, -27, 320, 480}, &single, false},
        {"title strip at the screen top", {0, -26, 320, 480}, &single, true},
        // At 1.5 the centre is 240 physical pixels in: 1700 + 240 lies on the
        // monitor, 1700 + 160 would not.
        {"monitor at its own scale", {1700, 0, 320, 480}, &scaled, true},
        {"left of that monitor", {1600, 0, 320, 480}, &scaled, false},
        {"monitor that was unplugged", {2500, 300, 320, 480}, &single, false},
        {"monitor left of the primary", {-1000, 300, 320, 480}, &left_of_primary, true},
        {"in the gap above the left monitor", {-1000, 100, 320, 480}, &left_of_primary, false},
        {"no monitors at all", {0, 0, 320, 480}, &none, false},
        {"extreme values do not overflow", {std::numeric_limits<std::int32_t>::max(), 0,
                                            std::numeric_limits<std::uint32_t>::max(), 480}, &single, false},
    };
    for (const Case& c : cases) EXPECT_EQ(placement_on_screen(c.placement, *c.monitors), c.on_screen) << c.name;
}

// An object may list its keys in any order and carry extra ones; an array is read as x, y, width,
// height. Numbers out of range make the whole text invalid instead of being cut to fit: 2147483648
// is one too many for the signed x, and 4294967296 one too many for the unsigned width.
TEST(OverlayGeometry, FileFormatReadsObjectsAndArraysAndRejectsValuesThatDoNotFit) {
    EXPECT_EQ(storage::format_geometry({-5, 7, 320, 480}), "{\n  \"x\": -5,\n  \"y\": 7,\n  \"width\": 320,\n  \"height\": 480\n}");
    EXPECT_EQ(storage::parse_geometry(storage::format_geometry({-5, 7, 320, 480})), (storage::WindowGeometry{-5, 7, 320, 480}));
    EXPECT_EQ(storage::parse_geometry(R"({"height":2,"width":1,"y":0,"x":3,"extra":true})"), (storage::WindowGeometry{3, 0, 1, 2}));
    EXPECT_EQ(storage::parse_geometry("[1, 2, 3, 4]"), (storage::WindowGeometry{1, 2, 3, 4}));
    for (const char* bad : {R"({"x":1,"y":2,"width":3})", R"({"x":1.5,"y":2,"width":3,"height":4})",
                            R"({"x":2147483648,"y":2,"width":3,"height":4})", R"({"x":1,"y":2,"width":-3,"height":4})",
                            R"({"x":1,"y":2,"width":4294967296,"height":4})", "[1,2,3]", "\"x\"", "{", "",
                            // read as strictly as the other files: a key given twice, a byte-order mark
                            R"({"x":1,"y":2,"width":3,"height":4,"x":5})", "\xEF\xBB\xBF[1, 2, 3, 4]"})
        EXPECT_EQ(storage::parse_geometry(bad), std::nullopt) << bad;
}

// The debounced save with a scheduler the test runs by hand and a writer
// that really writes the file.
class GeometrySaverTest : public ::testing::Test {
protected:
    // The observer gets a view of the message, so the text is copied into log_. It also holds this
    // fixture's address, which is why TearDown has to replace it before the fixture is destroyed.
    void SetUp() override {
        logging::set_observer([this](logging::Level, std::string_view, std::string_view m) { log_.emplace_back(m); });
    }
    void TearDown() override {
        logging::set_observer({});
    }

    // Both callbacks keep a pointer to the fixture, so the saver must not outlive the test body.
    // The saver is built directly in the caller's variable, without a move.
    ui::GeometrySaver make_saver() {
        return ui::GeometrySaver(
            [this](std::chrono::milliseconds delay, std::function<void()> task) {
                // The delay is compared but not waited for; the task runs when the test calls
                // run_scheduled.
                EXPECT_EQ(delay, std::chrono::milliseconds(750));
                scheduled_.push_back(std::move(task));
            },
            [this](const storage::WindowGeometry& g) -> base::Status {
                // Counted before the write is tried, so a failed attempt counts as well.
                ++writes_;
                return replace_file_atomically(dir_ / "overlay-window.json", format_geometry(g));
            });
    }
    // The queue is moved out before the tasks run. A task that schedules another one then adds to
    // the emptied member, not to the vector being looped over, and the new task waits for the next
    // call.
    void run_scheduled() {
        auto tasks = std::move(scheduled_);
        scheduled_.clear();
        for (auto& t : tasks) t();
    }
    // A file that cannot be read and text that does not parse both give nullopt. A test that must
    // prove nothing was written has to look for the file itself.
    std::optional<storage::WindowGeometry> on_disk() {
        auto text = read_whole_file(dir_ / "overlay-window.json");
        return text ? storage::parse_geometry(*text) : std::nullopt;
    }

    testing::TempFolder scratch_;
    // Refers to the path held by scratch_. Members are initialised in the order of declaration, so
    // scratch_ has to stay above this line.
    const std::filesystem::path& dir_ = scratch_.path();
    std::vector<std::function<void()>> scheduled_;
    std::vector<std::string> log_;
    int writes_ = 0;
};

// The first of the 50 moves queues the task and the other 49 replace the placement it will write,
// so x = 50 reaches the disk in a single write. Running the task must also let the next move queue
// a new one.
TEST_F(GeometrySaverTest, ADragSchedulesOneSaveThatWritesOnlyTheLastPlacement) {
    ui::GeometrySaver saver = make_saver();
    saver.set_saved(storage::WindowGeometry{0, 0, 320, 480});
    for (int x = 1; x <= 50; ++x) saver.placement_changed({x, 0, 320, 480});
    ASSERT_EQ(scheduled_.size(), 1u);
    run_scheduled();
    EXPECT_EQ(writes_, 1);
    EXPECT_EQ(on_disk(), (storage::WindowGeometry{50, 0, 320, 480}));

    // The next move after a save schedules the next one.
    saver.placement_changed({60, 0, 320, 480});
    ASSERT_EQ(scheduled_.size(), 1u);
    run_scheduled();
    EXPECT_EQ(on_disk(), (storage::WindowGeometry{60, 0, 320, 480}));
    EXPECT_EQ(writes_, 2);
}

// Quit does not wait for the save's turn: the last move is written at once,
// once, and a flush with nothing waiting writes nothing.
TEST_F(GeometrySaverTest, AFlushWritesTheMoveWaitingForItsTurn) {
    ui::GeometrySaver saver = make_saver();
    saver.set_saved(storage::WindowGeometry{0, 0, 320, 480});
    saver.flush();
    EXPECT_EQ(writes_, 0);
    saver.placement_changed({70, 80, 320, 480});
    saver.flush();
    EXPECT_EQ(on_disk(), (storage::WindowGeometry{70, 80, 320, 480}));
    // The flush left its task in the queue, so the task still runs here and must notice that the
    // placement has been written.
    run_scheduled();
    EXPECT_EQ(writes_, 1) << "the scheduled turn finds nothing left";
}

// What counts is where the window ends up, compared with the placement last saved. set_saved tells
// the saver what is stored and writes nothing itself, so no file may appear.
TEST_F(GeometrySaverTest, MovingAwayAndBackToTheSavedPlacementWritesNothing) {
    ui::GeometrySaver saver = make_saver();
    saver.set_saved(storage::WindowGeometry{5, 5, 320, 480});
    saver.placement_changed({400, 5, 320, 480});
    saver.placement_changed({5, 5, 320, 480});
    run_scheduled();
    EXPECT_EQ(writes_, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "overlay-window.json"));
}

TEST_F(GeometrySaverTest, AFailedWriteIsLoggedAndRetriedWithTheNextMove) {
    ui::GeometrySaver saver = make_saver();
    // A plain file takes the folder's path, so the saver's target has no folder to go into and the
    // write fails.
    std::filesystem::remove_all(dir_);
    { std::ofstream(dir_) << "a file where the folder should be"; }
    saver.placement_changed({1, 2, 320, 480});
    run_scheduled();
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].rfind("could not save the overlay position: ", 0), 0u) << log_[0];

    std::filesystem::remove(dir_);
    std::filesystem::create_directories(dir_);
    // The same placement as in the failed attempt. Had the failure been recorded as saved, this
    // move would look like no change and nothing would be written.
    saver.placement_changed({1, 2, 320, 480});
    run_scheduled();
    EXPECT_EQ(on_disk(), (storage::WindowGeometry{1, 2, 320, 480}));
}

// A new layout changes width and height and leaves x and y alone. The size goes onto the move
// still waiting, if there is one, else onto the saved placement. With neither there is no position
// to store, so nothing is written.
TEST_F(GeometrySaverTest, AChangeOfLayoutGivesTheSavedPlacementItsSizeWhereItStands) {
    ui::GeometrySaver saver = make_saver();
    saver.layout_resized({560, 150});
    run_scheduled();
    EXPECT_EQ(writes_, 0) << "nothing saved: nothing to give the size";

    saver.set_saved(storage::WindowGeometry{1487, 40, 180, 724});
    saver.layout_resized({560, 150});
    run_scheduled();
    EXPECT_EQ(on_disk(), (storage::WindowGeometry{1487, 40, 560, 150}));

    // A move not yet written keeps its place and takes the size.
    saver.placement_changed({900, 60, 560, 150});
    saver.layout_resized({180, 724});
    ASSERT_EQ(scheduled_.size(), 1u);
    run_scheduled();
    EXPECT_EQ(on_disk(), (storage::WindowGeometry{900, 60, 180, 724}));
    EXPECT_EQ(writes_, 2);
}

// The base size is 320 x 480 for the list and 560 x 150 for the strip, multiplied by the row size
// in percent: 75 gives 240 x 360, and 150 gives 840 x 225. Showing only speakers does not change
// it.
TEST(OverlaySize, EachLayoutScalesWithTheRows) {
    using storage::ViewOptions;
    EXPECT_EQ(overlay_size(storage::ViewOptions{}), (storage::WindowSize{320, 480}));
    EXPECT_EQ(overlay_size(storage::ViewOptions{true, false, 75, true}), (storage::WindowSize{240, 360}));
    EXPECT_EQ(overlay_size(storage::ViewOptions{false, true, 100, false}), (storage::WindowSize{560, 150}));
    EXPECT_EQ(overlay_size(storage::ViewOptions{false, true, 150, false}), (storage::WindowSize{840, 225}));
}

TEST(OverlaySize, AtStartTheSavedSizeStaysWhateverItsShapeElseTheLayoutsSize) {
    const storage::ViewOptions list{};
    const storage::ViewOptions strip{.horizontal = true};
    storage::ViewOptions strip_remembered = strip;
    // Sizes are remembered under a key made of the direction and the row size. The strip above
    // keeps the default row size of 100, so this entry is the one it finds.
    strip_remembered.window_sizes["horizontal-100"] = {700, 120};
    const struct {
        const char* name;
        std::optional<storage::WindowGeometry> saved;
        storage::ViewOptions layout;
        storage::WindowSize expected;
    } cases[] = {
        {"nothing saved, list", std::nullopt, list, {320, 480}},
        {"nothing saved, strip", std::nullopt, strip, {560, 150}},
        {"nothing saved, the strip's remembered size", std::nullopt, strip_remembered, {700, 120}},
        {"tall in the list", storage::WindowGeometry{10, 20, 300, 700}, list, {300, 700}},
        {"wide in the list", storage::WindowGeometry{10, 20, 300, 200}, list, {300, 200}},
        {"tall in the strip", storage::WindowGeometry{10, 20, 300, 700}, strip, {300, 700}},
        {"saved beats remembered", storage::WindowGeometry{10, 20, 640, 100}, strip_remembered, {640, 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(start_size(c.saved, c.layout), c.expected) << c.name;
}

// Leaving a layout stores the overlay's current size under that layout, and entering one returns
// its stored size or, failing that, its own size. The list at 100 is left at 200 x 724 in the
// fourth step and gets that back in the seventh. A change that stays in the same layout asks for
// no resize. Stored sides are cut to between 1 and max_window_side.
TEST(OverlaySize, EachLayoutComesBackAtTheSizeTheOverlayHadWhenItWasLeft) {
    // Steps through one session: each sets the options and says what size
    // the overlay has in the layout being left.
    const struct {
        const char* name;
        storage::ViewOptions to;
        std::optional<storage::WindowSize> size_in_from;
        std::optional<storage::WindowSize> resize_to;
    } steps[] = {
        {"first strip: its own size", {.horizontal = true}, storage::WindowSize{180, 724}, storage::WindowSize{560, 150}},
        {"back to the list as the user had it", {}, storage::WindowSize{560, 150}, storage::WindowSize{180, 724}},
        {"rows that hide move nothing", {.only_speaking = true}, storage::WindowSize{200, 724}, std::nullopt},
        {"bigger rows: their own size", {.only_speaking = true, .size = 150}, storage::WindowSize{200, 724},
         storage::WindowSize{480, 720}},
        {"the strip as the user left it", {.only_speaking = true, .horizontal = true, .size = 100},
         storage::WindowSize{500, 700}, storage::WindowSize{560, 150}},
        {"the list at 150 as the user left it", {.size = 150}, storage::WindowSize{900, 100}, storage::WindowSize{500, 700}},
        {"the list at 100 as the user resized it", {}, storage::WindowSize{500, 700}, storage::WindowSize{200, 724}},
        {"the strip again", {.horizontal = true}, storage::WindowSize{200, 724}, storage::WindowSize{900, 100}},
        {"no overlay: nothing remembered", {}, std::nullopt, storage::WindowSize{200, 724}},
        {"a size beyond any window is cut", {.horizontal = true}, storage::WindowSize{0, 4000000000u},
         storage::WindowSize{900, 100}},
        {"which comes back cut", {}, storage::WindowSize{1, 1}, storage::WindowSize{1, storage::max_window_side}},
    };
    storage::ViewOptions now;
    for (const auto& step : steps) {
        storage::ViewOptions to = step.to;
        // The options in the table start with no remembered sizes, so the session's memory is
        // carried over by hand; without this each step would begin afresh.
        to.window_sizes = now.window_sizes;
        const storage::LayoutChange change = change_layout(now, to, step.size_in_from);
        EXPECT_EQ(change.resize_to, step.resize_to) << step.name;
        now = change.options;
    }
    EXPECT_EQ(now.window_sizes.size(), 3u) << "the layouts left: list and strip at 100, list at 150";
}

// The window is first shrunk to the chosen area where it is larger, then moved just far enough to
// lie inside. At x = 1200 and 180 wide it has 80 pixels on the first screen and 100 on the second,
// so it moves to 1280. From 3000, 2000 the nearest fit is 2560 - 180 = 2380 and 1080 - 724 = 356.
TEST(ScreenFit, AWindowGoesWhollyOntoTheScreenThatHoldsMostOfIt) {
    using storage::Area;
    const std::vector<Area> one{{0, 0, 1280, 800}};
    const std::vector<Area> two{{0, 0, 1280, 1080}, {1280, 0, 1280, 1080}};
    // Scaled by 2: Qt's logical pixels of a 1920 x 1080 screen, a 24 px panel below.
    const std::vector<Area> scaled{{0, 0, 960, 528}};
    const std::vector<Area> none{};
    // An area without size must be skipped, or the window would be shrunk to nothing to fit it.
    const std::vector<Area> empty_only{{0, 0, 0, 0}};
    const struct {
        const char* name;
        Area window;
        const std::vector<Area>* areas;
        Area expected;
    } cases[] = {
        {"inside stays", {100, 100, 320, 480}, &one, {100, 100, 320, 480}},
        {"touching the edges stays", {960, 320, 320, 480}, &one, {960, 320, 320, 480}},
        {"over the right edge moves in", {1000, 100, 320, 480}, &one, {960, 100, 320, 480}},
        {"above and left moves in", {-50, -10, 320, 480}, &one, {0, 0, 320, 480}},
        {"taller than the screen shrinks", {100, 200, 180, 1448}, &one, {100, 0, 180, 800}},
        {"larger both ways takes the whole area", {-10, -10, 2000, 2000}, &one, {0, 0, 1280, 800}},
        {"18 px left on the screen that stays", {1262, 300, 180, 724}, &one, {1100, 76, 180, 724}},
        {"wholly on the second screen stays", {1500, 100, 180, 724}, &two, {1500, 100, 180, 724}},
        {"across two goes onto the one with more", {1200, 100, 180, 724}, &two, {1280, 100, 180, 724}},
        {"off every screen goes to the nearest", {3000, 2000, 180, 724}, &two, {2380, 356, 180, 724}},
        {"scaled screen: shrunk to its logical size", {0, 0, 540, 700}, &scaled, {0, 0, 540, 528}},
        {"no screens: left alone", {5000, 5000, 10, 10}, &none, {5000, 5000, 10, 10}},
        {"empty areas count for nothing", {5000, 5000, 10, 10}, &empty_only, {5000, 5000, 10, 10}},
        {"extreme values do not overflow", {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max(), 10}, &one, {0, 0, 1280, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(fit_onto_screens(c.window, *c.areas), c.expected) << c.name;
}

}  // namespace
}  // namespace parlo::base
