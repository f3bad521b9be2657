// The rows' join and leave marks with their timers, and the quiet members of
// the only-speaking layout.
#include "fixture.hpp"
#include "ui/views/quiet_rows.hpp"
#include "ui/views/row_tracker.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace parlo::ui::views {
namespace {

using namespace testing;

// "Ana:a Dan:j Ben:l" — each row's name and presence.
std::string rows_of(const RowTracker& t) {
    std::string out;
    for (const OverlayRow& r : t.rows()) {
        if (!out.empty()) out += ' ';
        out += r.user.username + ':' + "ajlo"[int(r.presence)];
    }
    return out;
}

OverlayState people(std::initializer_list<const char*> names, std::string channel = "1") {
    std::vector<OverlayUser> users;
    for (const char* n : names) users.push_back(member(std::string("id-") + n, n));
    return in_channel(std::move(users), std::move(channel));
}

TEST(RowTracker, MergesJoinsAndLeavesInPlace) {
    struct Step {
        OverlayState state;
        std::string rows;
    };
    const std::vector<std::vector<Step>> cases = {
        // Dan goes right after Ana, the nearest member before him with a row.
        {{people({"Ana", "Ben", "Cid"}), "Ana:a Ben:a Cid:a"}, {people({"Ana", "Dan", "Cid"}), "Ana:a Dan:j Ben:l Cid:a"}},
        // The first member of the new state goes to the very top.
        {{people({"Ben", "Cid"}), "Ben:a Cid:a"}, {people({"Ana", "Ben", "Cid"}), "Ana:j Ben:a Cid:a"}},
        // A leaving row keeps its place while others join around it.
        {{people({"Ana", "Ben"}), "Ana:a Ben:a"}, {people({"Ben"}), "Ana:l Ben:a"}, {people({"Eve", "Ben"}), "Eve:j Ana:l Ben:a"}},
        // Another channel (and none) resets the rows without any mark.
        {{people({"Ana", "Ben"}), "Ana:a Ben:a"}, {people({"Ana"}), "Ana:a Ben:l"}, {people({"Cid", "Dan"}, "2"), "Cid:a Dan:a"},
         {OverlayState{}, ""}},
    };
    for (const auto& steps : cases) {
        RowTracker t;
        for (const Step& s : steps) {
            t.update(s.state, 0);
            EXPECT_EQ(rows_of(t), s.rows);
        }
    }
}

// Rows written as "Ana Dan:j Ben:l Cid:o" (active unless marked), each with the member of that name.
std::vector<OverlayRow> rows_from(const std::string& spec) {
    std::vector<OverlayRow> out;
    std::istringstream words(spec);
    for (std::string w; words >> w;) {
        const auto colon = w.find(':');
        const std::string name = w.substr(0, colon);
        Presence p = Presence::Active;
        if (colon != std::string::npos) p = Presence(std::string("ajlo").find(w[colon + 1]));
        out.push_back({member("id-" + name, name), p});
    }
    return out;
}

std::string shown(const std::vector<OverlayRow>& rows) {
    std::string out;
    for (const OverlayRow& r : rows) {
        if (!out.empty()) out += ' ';
        out += r.user.username;
        if (r.presence != Presence::Active) out += std::string(":") + "ajlo"[int(r.presence)];
    }
    return out;
}

TEST(MergeRows, EachStepAndWhatItNotesForTheTimers) {
    struct Case {
        const char* what;
        std::string before;
        OverlayState next;
        std::string after;
        std::vector<std::string> joined, rejoined, leaving;
    };
    const Case cases[] = {
        {"a newcomer goes after the nearest earlier member", "Ana Ben Cid", people({"Ana", "Dan", "Cid"}), "Ana Dan:j Ben:l Cid",
         {"id-Dan"}, {}, {"id-Ben"}},
        {"the first member of the state goes to the very top", "Ben Cid", people({"Ana", "Ben", "Cid"}), "Ana:j Ben Cid", {"id-Ana"}, {}, {}},
        {"several newcomers in a row keep their order", "Ana", people({"Ana", "Dan", "Eve"}), "Ana Dan:j Eve:j", {"id-Dan", "id-Eve"},
         {}, {}},
        {"a leaving member who comes back turns joined at the old place", "Ana Ben:l Cid", people({"Ana", "Cid", "Ben"}),
         "Ana Ben:j Cid", {}, {"id-Ben"}, {}},
        {"a fading member who comes back is rejoined too", "Ana Ben:o", people({"Ana", "Ben"}), "Ana Ben:j", {}, {"id-Ben"}, {}},
        {"rows already leaving stay as they are and are not noted again", "Ana Ben:l Cid:o", people({"Ana"}), "Ana Ben:l Cid:o", {},
         {}, {}},
        {"a joined member keeps the highlight while present", "Ana Dan:j", people({"Ana", "Dan"}), "Ana Dan:j", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const RowMerge m = merge_rows(rows_from(c.before), "1", c.next);
        EXPECT_EQ(shown(m.rows), c.after) << c.what;
        EXPECT_FALSE(m.reset) << c.what;
        EXPECT_EQ(m.joined, c.joined) << c.what;
        EXPECT_EQ(m.rejoined, c.rejoined) << c.what;
        EXPECT_EQ(m.leaving, c.leaving) << c.what;
    }

    // Present members take the new data; a leaving one keeps the last it had.
    std::vector<OverlayRow> before = rows_from("Ana Ben");
    before[1].user.self_muted = true;
    OverlayState next = people({"Ana"});
    next.users[0].speaking = true;
    const RowMerge m = merge_rows(before, "1", next);
    EXPECT_TRUE(m.rows[0].user.speaking);
    EXPECT_TRUE(m.rows[1].user.self_muted);
}

TEST(RowTracker, ALeavingRowSpeaksNoMore) {
    RowTracker t;
    t.update(in_channel({member("1", "Ana", {.speaking = true}), member("2", "Ben")}), 0);
    t.update(in_channel({member("2", "Ben")}), 10);
    ASSERT_EQ(t.rows()[0].presence, Presence::Leaving);
    EXPECT_FALSE(t.rows()[0].user.speaking);
    // Whatever comes after, and through its fade.
    for (const OverlayState& s : {in_channel({member("2", "Ben")}), in_channel({member("2", "Ben", {.speaking = true})}),
                                  in_channel({member("2", "Ben"), member("3", "Cid", {.speaking = true})})}) {
        t.update(s, 20);
        ASSERT_EQ(t.rows()[0].user.id, "1");
        EXPECT_EQ(t.rows()[0].presence, Presence::Leaving);
        EXPECT_FALSE(t.rows()[0].user.speaking);
    }
    t.advance(60'010);
    ASSERT_EQ(t.rows()[0].presence, Presence::LeavingOut);
    EXPECT_FALSE(t.rows()[0].user.speaking);
}

TEST(RowTracker, TimersEndHighlightsFadeAndRemoveRows) {
    RowTracker t;
    t.update(people({"Ana", "Ben"}), 0);
    t.update(people({"Ana", "Ben", "Cid"}), 1'000);
    EXPECT_EQ(rows_of(t), "Ana:a Ben:a Cid:j");
    t.advance(30'999);
    EXPECT_EQ(rows_of(t), "Ana:a Ben:a Cid:j");
    t.advance(31'000);
    EXPECT_EQ(rows_of(t), "Ana:a Ben:a Cid:a");

    // Ben leaves, comes back within the minute at the same place, joined
    // again for a fresh half minute, and his leave timer is gone.
    t.update(people({"Ana", "Cid"}), 40'000);
    EXPECT_EQ(rows_of(t), "Ana:a Ben:l Cid:a");
    t.update(people({"Ana", "Ben", "Cid"}), 90'000);
    EXPECT_EQ(rows_of(t), "Ana:a Ben:j Cid:a");
    t.advance(119'999);
    EXPECT_EQ(rows_of(t), "Ana:a Ben:j Cid:a");
    t.advance(120'000);
    EXPECT_EQ(rows_of(t), "Ana:a Ben:a Cid:a");

    // Leaving for good: a minute marked, 320 ms fading, then gone — even when
    // the clock jumps past both at once.
    t.update(people({"Ana", "Cid"}), 200'000);
    EXPECT_EQ(t.next_deadline(), 260'000);
    t.advance(260'000);
    EXPECT_EQ(rows_of(t), "Ana:a Ben:o Cid:a");
    t.advance(260'319);
    EXPECT_EQ(rows_of(t), "Ana:a Ben:o Cid:a");
    t.advance(260'320);
    EXPECT_EQ(rows_of(t), "Ana:a Cid:a");
    // Back during the fade: the removal is off, and the row is joined again.
    t.update(people({"Cid"}), 300'000);
    t.advance(360'100);
    EXPECT_EQ(rows_of(t), "Ana:o Cid:a");
    t.update(people({"Ana", "Cid"}), 360'150);
    t.advance(361'000);
    EXPECT_EQ(rows_of(t), "Ana:j Cid:a");
    t.update(people({"Cid"}), 400'000);
    t.advance(1'000'000);
    EXPECT_EQ(rows_of(t), "Cid:a");
    EXPECT_EQ(t.next_deadline(), std::nullopt);

    // A channel change cancels every pending timer.
    t.update(people({"Cid", "Dan"}), 1'000'001);
    t.update(people({"Eve"}, "9"), 1'000'002);
    EXPECT_EQ(t.next_deadline(), std::nullopt);
}

TEST(QuietTracker, SilentMembersGoQuietAfterAMoment) {
    QuietTracker q;
    auto state = [](bool ana, bool ben) {
        return std::vector{member("a", "Ana", {.speaking = ana}), member("b", "Ben", {.speaking = ben})};
    };
    q.update(state(true, false), 0);
    EXPECT_FALSE(q.is_quiet("a"));
    EXPECT_TRUE(q.is_quiet("b"));  // silent from the start: at once
    q.update(state(false, true), 100);
    EXPECT_FALSE(q.is_quiet("a"));
    EXPECT_FALSE(q.is_quiet("b"));
    q.advance(1'599);
    EXPECT_FALSE(q.is_quiet("a"));
    q.advance(1'600);
    EXPECT_TRUE(q.is_quiet("a"));
    // Speaking again before the moment passes keeps the row.
    q.update(state(false, false), 2'000);
    q.update(state(false, true), 3'000);
    q.advance(10'000);
    EXPECT_FALSE(q.is_quiet("b"));
    // A member who left is forgotten.
    q.update({member("a", "Ana")}, 11'000);
    EXPECT_FALSE(q.is_quiet("b"));
    EXPECT_EQ(q.next_deadline(), std::nullopt);
}

}  // namespace
}  // namespace parlo::ui::views
