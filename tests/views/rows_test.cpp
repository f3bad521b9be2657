// The rows' join and leave marks with their timers, and the quiet members of
// the only-speaking layout.
#include "fixture.hpp"
#include "ui/views/quiet_rows.hpp"
#include "ui/views/row_spans.hpp"
#include "ui/views/row_tracker.hpp"

#include <random>
#include <set>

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
std::vector<OverlayRow> rows_from(const std::string& written) {
    std::vector<OverlayRow> out;
    std::istringstream words(written);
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

TEST(RowSpans, FindsTheRowsOfAStretchWhateverTheirExtents) {
    // Rows 10 long with a gap of 2: extents 1, 0 (collapsed), 0.5, 1, 1.
    RowSpans spans;
    spans.assign({1, 0, 0.5, 1, 1}, 10, 2);
    EXPECT_EQ(spans.start(0), 0);
    EXPECT_EQ(spans.start(2), 14);
    EXPECT_EQ(spans.start(3), 21);
    EXPECT_EQ(spans.start(5), 45);
    struct Case {
        double from, to;
        std::pair<std::size_t, std::size_t> rows;
    };
    for (const Case& c : {Case{0, 1, {0, 1}}, {9.5, 14.5, {0, 3}}, {10, 14, {1, 2}}, {19, 21, {3, 3}}, {22, 100, {3, 5}},
                          {-50, -1, {0, 0}}, {60, 70, {5, 5}}}) {
        EXPECT_EQ(spans.within(c.from, c.to), c.rows) << c.from << ".." << c.to;
    }
    // Changed one by one, the sums are those of the rows given at once.
    spans.set(1, 1);
    spans.set(2, 0.25);
    spans.set(2, 1);
    spans.set(0, 0);
    RowSpans fresh;
    fresh.assign({0, 1, 1, 1, 1}, 10, 2);
    for (std::size_t k = 0; k <= 5; ++k) EXPECT_EQ(spans.start(k), fresh.start(k)) << k;
}

// The model takes a mark, a mute or a rename of a member where he is and
// tells the view only that row changed, and a few members coming or going
// at the cost of those; anything else merges the rows as a whole. Either
// way the rows and their quiet marks are what following every state whole gives.
TEST(OverlayModel, ChangesInPlaceEndAsTheWholeMergeWould) {
    std::mt19937 random(7);
    std::vector<OverlayUser> users;
    for (int i = 0; i < 12; ++i) users.push_back(member("id-" + std::to_string(i), "M" + std::to_string(i)));
    OverlayModel model;
    std::int64_t now = 0;
    model.set_clock([&] { return now; });
    model.set_view_options({.only_speaking = true});
    RowTracker whole;
    RowChanges changes;
    QObject::connect(&model, &OverlayModel::rows_changed, [&](const RowChanges& c) { changes.add(c); });
    QuietTracker whole_quiet;
    model.set_state(in_channel(users));
    whole.update(in_channel(users), now);
    whole_quiet.update(users, now);
    const auto has = [&](const std::string& id) {
        return std::any_of(users.begin(), users.end(), [&](const OverlayUser& m) { return m.id == id; });
    };
    for (int step = 0; step < 600; ++step) {
        now += std::uniform_int_distribution<int>(0, 9'000)(random);
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, users.size() - 1)(random);
        const std::string id = users[at].id;
        enum class Step { InPlace, Leave, Join, More } kind = Step::InPlace;
        switch (std::uniform_int_distribution<int>(0, 10)(random)) {
        case 0: case 1: case 2: case 3: users[at].speaking = !users[at].speaking; break;
        case 4: case 5: users[at].self_muted = !users[at].self_muted; break;
        case 6: users[at].display_name += "x"; break;
        case 7: case 8:
            if (users.size() > 3) {
                users.erase(users.begin() + std::ptrdiff_t(at));
                kind = Step::Leave;
            } else {
                users[at].speaking = !users[at].speaking;
            }
            break;
        case 9:
            users.insert(users.begin() + std::ptrdiff_t(at), member("id-" + std::to_string(100 + step), "N" + std::to_string(step)));
            kind = Step::Join;
            break;
        default:
            // More at once: a member back at the top, or two swapped.
            if (const std::string back = "id-" + std::to_string(step % 4); !has(back)) users.insert(users.begin(), member(back, "Back"));
            else if (users.size() > 5) std::swap(users[1], users[4]);
            kind = Step::More;
            break;
        }
        model.tick();  // the timers due run first, so what follows is the change's alone
        changes = {};
        const OverlayState state = in_channel(users);
        model.set_state(state);
        whole.advance(now);
        whole.update(state, now);
        whole_quiet.advance(now);
        whole_quiet.update(users, now);
        ASSERT_EQ(model.rows(), whole.rows()) << step;
        for (const OverlayRow& row : model.rows())
            ASSERT_EQ(model.is_quiet(row), row.presence == Presence::Active && whole_quiet.is_quiet(row.user.id)) << step;
        const std::set<std::string> named(changes.ids.begin(), changes.ids.end());
        switch (kind) {
        case Step::InPlace: EXPECT_EQ(named, std::set{id}) << step; break;
        case Step::Leave: EXPECT_EQ(named, std::set{id}) << step << ": the leaving row alone"; break;
        case Step::Join: EXPECT_TRUE(changes.all) << step << ": rows below move"; break;
        case Step::More: break;
        }
    }
}

}  // namespace
}  // namespace parlo::ui::views
