/*
 * Tests the join history both as a JSON file and as a live list that is saved and broadcast when
 * it changes. An event goes into the list first, then to the file, then to the connected callback;
 * a scheduler, where given, decides when the last two happen. A clear takes the other order: the
 * file is written first, and the list changes only if that worked. The helpers stand in for the
 * clock, the scheduler and the listeners, so the tests can stop between these steps and look at
 * each one.
 */
#include "storage/join_history.hpp"

#include "support/temp_folder.hpp"
#include "logging/log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

namespace parlo::storage {
namespace {

using parlo::testing::TempFolder;

// Everything follows from n, so a test can tell which entries survived by comparing with entry(n).
// For example entry(100) has the id "id-100" and the timestamp 1700000000100.
JoinHistoryEntry entry(int n) {
    return {"id-" + std::to_string(n), JoinKind::Join, "u" + std::to_string(n), "Member " + std::to_string(n),
            1700000000000ULL + static_cast<std::uint64_t>(n), "General"};
}

// Builds the half-open range from `from` to `from + count`, oldest first: entries(0, 3) holds
// entries 0, 1 and 2.
JoinHistory entries(int from, int count) {
    JoinHistory list;
    for (int i = from; i < from + count; ++i) list.push_back(entry(i));
    return list;
}

// Counts broadcasts and keeps the last one.
struct Pages {
    int broadcasts = 0;
    JoinHistory last;
    // The callback holds a pointer to this object, so the object must stay where it is for as long
    // as a store may still broadcast.
    JoinHistoryStore::Broadcast callback() {
        return [this](const JoinHistory& list) {
            ++broadcasts;
            last = list;
        };
    }
};

const auto recording_on = [] { return true; };
const auto recording_off = [] { return false; };
const JoinEvent member_joined{JoinKind::Join, "42", "Alice", "General"};

TEST(JoinHistoryFile, ExactPrettyTextAndCompactEventForm) {
    TempFolder dir;
    save_join_history(dir.path(), {});
    // An empty list is written as a bare "[]" with no line break, the same text a clear leaves
    // behind.
    EXPECT_EQ(dir.read("join-history.json"), "[]");

    const JoinHistory list{
        {"3f2b8c1e-1111-4aaa-8bbb-0123456789ab", JoinKind::Channel, std::nullopt, "Joined General", 1738310709042,
         "General"},
        {"3f2b8c1e-2222-4aaa-8bbb-0123456789ab", JoinKind::Leave, "42", "Al \"Ace\"", 1738310709043, std::nullopt},
    };
    save_join_history(dir.path(), list);
    // Pins the bytes on disk: two-space indent, this key order, absent optionals written as null
    // instead of being left out, and no line break at the end.
    EXPECT_EQ(dir.read("join-history.json"),
              "[\n"
              "  {\n"
              "    \"id\": \"3f2b8c1e-1111-4aaa-8bbb-0123456789ab\",\n"
              "    \"kind\": \"channel\",\n"
              "    \"user_id\": null,\n"
              "    \"display_name\": \"Joined General\",\n"
              "    \"timestamp\": 1738310709042,\n"
              "    \"channel_name\": \"General\"\n"
              "  },\n"
              "  {\n"
              "    \"id\": \"3f2b8c1e-2222-4aaa-8bbb-0123456789ab\",\n"
              "    \"kind\": \"leave\",\n"
              "    \"user_id\": \"42\",\n"
              "    \"display_name\": \"Al \\\"Ace\\\"\",\n"
              "    \"timestamp\": 1738310709043,\n"
              "    \"channel_name\": null\n"
              "  }\n"
              "]");
    // The event form has the same keys in the same order, only without white space.
    EXPECT_EQ(to_json(list).dump(),
              R"([{"id":"3f2b8c1e-1111-4aaa-8bbb-0123456789ab","kind":"channel","user_id":null,)"
              R"("display_name":"Joined General","timestamp":1738310709042,"channel_name":"General"},)"
              R"({"id":"3f2b8c1e-2222-4aaa-8bbb-0123456789ab","kind":"leave","user_id":"42",)"
              R"("display_name":"Al \"Ace\"","timestamp":1738310709043,"channel_name":null}])");
    EXPECT_EQ(load_join_history(dir.path()), list);
}

std::string with_entries(const std::string& items) { return "[" + items + "]"; }
// A valid entry to put beside a bad one. If loading skipped just the bad entry, the size would be
// 1; the expected 0 shows that the whole list is refused.
const std::string good =
    R"({"id": "a", "kind": "join", "user_id": "1", "display_name": "A", "timestamp": 5, "channel_name": "G"})";

struct LoadCase {
    const char* name;
    std::string text;
    std::size_t expected_size;
};

TEST(JoinHistoryFile, LoadingRules) {
    // Built from to_json, so these entries are valid and only their number is over the limit.
    std::string six_hundred = "[";
    for (int i = 0; i < 600; ++i) six_hundred += (i ? "," : "") + to_json(entry(i)).dump();
    six_hundred += "]";

    // One fault anywhere gives an empty list, even inside the value of a key that is otherwise
    // ignored. Too many entries are no fault: the list is trimmed instead.
    const LoadCase cases[] = {
        {"empty array", "[]", 0},
        {"one good entry", with_entries(good), 1},
        {"optional fields missing read as null",
         with_entries(R"({"id": "a", "kind": "channel", "display_name": "Left voice", "timestamp": 0})"), 1},
        {"unknown key ignored", with_entries(R"({"id": "a", "kind": "leave", "display_name": "A", "timestamp": 1, "x": [1]})"), 1},
        {"600 entries keep the newest 500", six_hundred, 500},
        {"unknown kind", with_entries(good + R"(, {"id": "b", "kind": "kick", "display_name": "B", "timestamp": 1})"), 0},
        {"kind with a capital", with_entries(R"({"id": "b", "kind": "Join", "display_name": "B", "timestamp": 1})"), 0},
        {"missing display_name", with_entries(R"({"id": "b", "kind": "join", "timestamp": 1})"), 0},
        {"missing id", with_entries(R"({"kind": "join", "display_name": "B", "timestamp": 1})"), 0},
        {"missing timestamp", with_entries(R"({"id": "b", "kind": "join", "display_name": "B"})"), 0},
        {"key given twice", with_entries(R"({"id": "b", "id": "c", "kind": "join", "display_name": "B", "timestamp": 1})"), 0},
        {"negative timestamp", with_entries(R"({"id": "b", "kind": "join", "display_name": "B", "timestamp": -1})"), 0},
        {"timestamp as text", with_entries(R"({"id": "b", "kind": "join", "display_name": "B", "timestamp": "1"})"), 0},
        {"user id as number", with_entries(R"({"id": "b", "kind": "join", "user_id": 7, "display_name": "B", "timestamp": 1})"), 0},
        {"entry that is not an object", with_entries(good + ", 3"), 0},
        {"an empty object after a good entry", with_entries(good + ", {}"), 0},
        {"a key given twice deep in an ignored value",
         with_entries(good + R"(, {"id": "b", "kind": "join", "display_name": "B", "timestamp": 1, "x": [{"k": 1, "k": 2}]})"), 0},
        {"text after the array", with_entries(good) + " []", 0},
        {"a number instead of an array", "5", 0},
        {"an object instead of an array", good, 0},
        {"not JSON", "[{", 0},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        dir.write("join-history.json", c.text);
        JoinHistory loaded = load_join_history(dir.path());
        EXPECT_EQ(loaded.size(), c.expected_size) << c.name;
        // Loading must not rewrite or remove a file it refuses, nor save the trimmed list.
        // Comparing inside EXPECT_TRUE keeps the long texts out of the failure message.
        EXPECT_TRUE(dir.read("join-history.json") == c.text) << c.name << ": the file stays untouched";
    }

    TempFolder dir;
    dir.write("join-history.json", six_hundred);
    JoinHistory loaded = load_join_history(dir.path());
    ASSERT_EQ(loaded.size(), 500u);
    // 600 - 500 = 100 entries are dropped from the front, so entry 100 is now the oldest and 599
    // is still the newest.
    EXPECT_EQ(loaded.front(), entry(100));
    EXPECT_EQ(loaded.back(), entry(599));

    dir.write("join-history.json", with_entries(R"({"id": "a", "kind": "channel", "display_name": "Left voice", "timestamp": 0})"));
    EXPECT_EQ(load_join_history(dir.path()),
              (JoinHistory{{"a", JoinKind::Channel, std::nullopt, "Left voice", 0, std::nullopt}}));
    // A folder that doesn't exist reads as an empty history, not as an error.
    EXPECT_TRUE(load_join_history(TempFolder().path() / "missing").empty());
}

TEST(JoinHistoryStoreTest, RecordingOffTouchesNothingButClearStillEmpties) {
    TempFolder dir;
    save_join_history(dir.path(), entries(0, 3));
    const std::string before = dir.read("join-history.json");
    JoinHistoryStore store;
    store.load(dir.path());
    Pages pages;
    // With an empty scheduler the store writes and broadcasts inside the call itself, so the file
    // and the counters can be checked right after it.
    store.connect({}, pages.callback());

    store.record_join_event(recording_off, member_joined);
    EXPECT_EQ(store.entries(), entries(0, 3));
    EXPECT_EQ(dir.read("join-history.json"), before);
    EXPECT_EQ(pages.broadcasts, 0);

    EXPECT_EQ(store.clear_join_history(), JoinHistory{});
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(dir.read("join-history.json"), "[]");
    EXPECT_EQ(pages.broadcasts, 1);
    EXPECT_TRUE(pages.last.empty());
}

// The resident set's peak minus its size before `run`, in bytes; none where
// the system does not let a process reset its peak.
std::optional<long> peak_growth(const std::function<void()>& run) {
    // Returns the number after `key` in kB, or -1 if no line starts with it. The key includes its
    // colon; stol skips the padding and stops before the unit.
    const auto status_kb = [](const char* key) {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(key)) return std::stol(line.substr(std::strlen(key) + 1));
        return -1L;
    };
    {
        // Writing 5 here makes Linux reset VmHWM to the current resident size. The flush forces
        // the write now, so that a refusal is seen here; without it the text could sit in the
        // buffer and an old peak would be measured.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        if (!reset.flush()) return std::nullopt;
    }
    // Must be read after the reset and before `run`. The peak also counts memory that `run` has
    // freed again by the time it returns, which the current size would miss.
    const long before = status_kb("VmRSS:");
    run();
    const long peak = status_kb("VmHWM:");
    if (before < 0 || peak < 0) return std::nullopt;
    return (peak - before) * 1024;
}

TEST(JoinHistoryFile, MillionsOfValuesThatAreNoEntriesAreNeverHeldWhileReading) {
    std::string text = "[";
    for (int i = 0; i < 2'700'000; ++i) text += i ? ",{}" : "{}";
    text += "]";
    // The text is 8,100,001 bytes. It has to be within the size limit, or it could be refused for
    // its length before any value is read.
    ASSERT_LE(text.size(), max_history_file_bytes);

    // Starts out filled, so the nullopt below can only come from parse_history.
    std::optional<JoinHistory> parsed = JoinHistory{entry(1)};
    const auto growth = peak_growth([&] { parsed = parse_history(text); });
    EXPECT_EQ(parsed, std::nullopt);
    if (growth) {
        // 32 MiB is about 12 bytes for each of the 2.7 million values. Keeping even 16 bytes for
        // each would take 43 MB and fail.
        EXPECT_LT(*growth, 32L << 20) << "held as parsed values";
    }

    TempFolder dir;
    dir.write("join-history.json", text);
    EXPECT_TRUE(load_join_history(dir.path()).empty());
    EXPECT_EQ(dir.read("join-history.json").size(), text.size());
}

TEST(JoinHistoryStoreTest, TheEntryAfterTheFiveHundredthDropsTheOldest) {
    TempFolder dir;
    // The list starts exactly full, and the fixed clock makes the new entry's timestamp
    // predictable.
    JoinHistoryStore store(dir.path(), entries(0, 500), [] { return std::uint64_t{1738310709042}; });
    Pages pages;
    store.connect({}, pages.callback());
    store.record_join_event(recording_on, member_joined);

    const JoinHistory list = store.entries();
    ASSERT_EQ(list.size(), 500u);
    // 500 + 1 is one too many, so entry 0 goes and entry 1 becomes the oldest.
    EXPECT_EQ(list.front(), entry(1));
    const JoinHistoryEntry& newest = list.back();
    // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_TRUE(std::regex_match(newest.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(newest.kind, JoinKind::Join);
    EXPECT_EQ(newest.user_id, "42");
    EXPECT_EQ(newest.display_name, "Alice");
    EXPECT_EQ(newest.timestamp, 1738310709042u);
    EXPECT_EQ(newest.channel_name, "General");

    EXPECT_EQ(pages.broadcasts, 1);
    EXPECT_EQ(pages.last, list);
    EXPECT_EQ(load_join_history(dir.path()), list);
}

TEST(JoinHistoryStoreTest, SameMillisecondEntriesKeepTheirOrderWithDistinctIds) {
    TempFolder dir;
    // The clock stands still, so neither the order nor the ids can rest on the time alone.
    JoinHistoryStore store(dir.path(), {}, [] { return std::uint64_t{77}; });
    store.record_join_event(recording_on, {JoinKind::Channel, std::nullopt, "Joined General", "General"});
    store.record_join_event(recording_on, {JoinKind::Leave, "42", "Alice", "General"});
    const JoinHistory list = store.entries();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].timestamp, list[1].timestamp);
    EXPECT_NE(list[0].id, list[1].id);
    EXPECT_EQ(list[0].display_name, "Joined General");
    EXPECT_EQ(list[0].user_id, std::nullopt);
    EXPECT_EQ(list[1].display_name, "Alice");
    EXPECT_EQ(load_join_history(dir.path()), list);
}

TEST(JoinHistoryStoreTest, ConcurrentRecordsReachTheFileInOrder) {
    TempFolder dir;
    JoinHistoryStore store(dir.path(), {});
    auto record = [&](const char* who) {
        // No scheduler is connected, so both threads write the file themselves. If an older copy
        // of the list could be written after a newer one, the file would end up behind the list
        // and the last comparison would fail.
        for (int i = 0; i < 40; ++i) store.record_join_event(recording_on, {JoinKind::Join, who, who, std::nullopt});
    };
    std::thread a(record, "a");
    std::thread b(record, "b");
    a.join();
    b.join();
    EXPECT_EQ(store.entries().size(), 80u);
    EXPECT_EQ(load_join_history(dir.path()), store.entries());
}

TEST(JoinHistoryStoreTest, AFailedWriteIsLoggedAndTheListStillChanges) {
    TempFolder tmp;
    tmp.write("not-a-folder", "x");
    std::vector<std::string> warnings;
    logging::set_observer([&](logging::Level level, std::string_view target, std::string_view message) {
        if (level == logging::Level::Warn && target == "parlo_lib::join_history") warnings.emplace_back(message);
    });
    // The store's folder is really a plain file, so opening anything below it fails with ENOTDIR,
    // error 20 on Linux.
    JoinHistoryStore store(tmp.path() / "not-a-folder", {});
    Pages pages;
    store.connect({}, pages.callback());
    store.record_join_event(recording_on, member_joined);
    // The observer refers to the local `warnings`, so it has to be removed before that goes out of
    // scope.
    logging::set_observer({});

    EXPECT_THAT(warnings, ::testing::ElementsAre("could not write join history: Not a directory (os error 20)"));
    // A recorded event is kept and broadcast even though it couldn't be saved; a failed clear, by
    // contrast, changes nothing.
    EXPECT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(pages.broadcasts, 1);
}

// A scheduler that keeps the tasks until the test runs them.
struct HeldTasks {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> tasks;
    JoinHistoryStore::Scheduler scheduler() {
        return [this](std::chrono::milliseconds delay, std::function<void()> task) {
            tasks.emplace_back(delay, std::move(task));
        };
    }
    std::vector<long> delays() const {
        std::vector<long> out;
        for (const auto& t : tasks) out.push_back(static_cast<long>(t.first.count()));
        return out;
    }
    void run_oldest() {
        // The task is moved out and erased before it runs, because it may schedule the next one.
        // That appends to `tasks` and could move the storage under a task still running from
        // inside it.
        auto task = std::move(tasks.front().second);
        tasks.erase(tasks.begin());
        task();
    }
};

TEST(JoinHistoryStoreTest, ABurstIsWrittenOnceAtOnceThenOncePerIntervalAndQuitWritesTheRest) {
    TempFolder dir;
    JoinHistoryStore store(dir.path(), {});
    HeldTasks held;
    Pages pages;
    store.connect(held.scheduler(), pages.callback());
    auto file_size = [&] { return load_join_history(dir.path()).size(); };

    // The first change of a quiet spell is written at once, off the caller's thread.
    store.record_join_event(recording_on, member_joined);
    // The event is in the list already, but the file stays empty until the task with delay 0 is
    // run.
    EXPECT_EQ(held.delays(), std::vector<long>{0});
    EXPECT_EQ(file_size(), 0u);
    held.run_oldest();
    EXPECT_EQ(file_size(), 1u);
    EXPECT_EQ(pages.broadcasts, 1);
    // The write queues its own follow-up after 1000 ms. While that is pending, further changes
    // queue nothing.
    EXPECT_EQ(held.delays(), std::vector<long>{1000});

    // A burst within the interval waits for it and is written whole.
    for (int i = 0; i < 99; ++i) store.record_join_event(recording_on, member_joined);
    // 99 more events add no task; the pending one writes all 1 + 99 = 100 entries with a single
    // broadcast.
    EXPECT_EQ(held.delays(), std::vector<long>{1000});
    EXPECT_EQ(file_size(), 1u);
    EXPECT_EQ(store.entries().size(), 100u);
    held.run_oldest();
    EXPECT_EQ(file_size(), 100u);
    EXPECT_EQ(pages.broadcasts, 2);
    EXPECT_EQ(pages.last.size(), 100u);

    // A quiet interval ends the writing: nothing more is queued.
    held.run_oldest();
    EXPECT_TRUE(held.tasks.empty());
    EXPECT_EQ(pages.broadcasts, 2);

    // Quitting before the queued write ran: the change still reaches the file, once.
    store.record_join_event(recording_on, member_joined);
    store.record_join_event(recording_on, member_joined);
    // The quiet interval has ended the cycle, so the first of these two changes is due at once
    // again and the second joins it.
    ASSERT_EQ(held.delays(), std::vector<long>{0});
    // Writes what is outstanding, 100 + 2 = 102 entries, without waiting for the queued task. That
    // task still runs later and must find nothing left to do: no broadcast and no follow-up.
    store.flush();
    EXPECT_EQ(file_size(), 102u);
    EXPECT_EQ(pages.broadcasts, 3);
    held.run_oldest();
    EXPECT_TRUE(held.tasks.empty());
    EXPECT_EQ(pages.broadcasts, 3);

    // A clear is written at once.
    ASSERT_TRUE(store.clear_join_history());
    EXPECT_EQ(dir.read("join-history.json"), "[]");
    EXPECT_EQ(pages.broadcasts, 4);
    EXPECT_TRUE(held.tasks.empty());
}

TEST(JoinHistoryStoreTest, AClearThatCannotBeWrittenKeepsTheEntriesAndSaysWhy) {
    TempFolder dir;
    save_join_history(dir.path(), entries(0, 3));
    const std::string before = dir.read("join-history.json");
    JoinHistoryStore store;
    store.load(dir.path());
    HeldTasks held;
    Pages pages;
    store.connect(held.scheduler(), pages.callback());
    std::vector<std::string> warnings;
    logging::set_observer([&](logging::Level level, std::string_view, std::string_view message) {
        if (level == logging::Level::Warn) warnings.emplace_back(message);
    });

    // Fails the write at whichever step asks first, with EROFS, error 30 on Linux.
    base::set_write_fault_hook([](base::WriteStep, const std::filesystem::path&) -> base::Status {
        return base::fail(base::os_error(EROFS));
    });
    const auto failed = store.clear_join_history();
    // Taken out before the ASSERT, which leaves the test when it fails and would otherwise leave
    // the hook set.
    base::set_write_fault_hook({});
    ASSERT_FALSE(failed);
    // The caller gets the bare system error; the words "could not write join history" are added
    // only in the log.
    EXPECT_EQ(failed.error().chain(), "Read-only file system (os error 30)");
    EXPECT_EQ(store.entries(), entries(0, 3));
    EXPECT_EQ(dir.read("join-history.json"), before);
    EXPECT_EQ(pages.broadcasts, 0);
    EXPECT_THAT(warnings, ::testing::ElementsAre("could not write join history: Read-only file system (os error 30)"));

    // A member who joins while the cleared list is being written stays, and
    // is written after it.
    base::set_write_fault_hook([&](base::WriteStep step, const std::filesystem::path&) -> base::Status {
        // Records on the same thread, in the middle of the clear's write, so the store must not
        // hold a lock here that recording needs. The held scheduler only queues the new write;
        // writing directly would enter this hook again.
        if (step == base::WriteStep::TempOpened) store.record_join_event(recording_on, member_joined);
        return {};
    });
    const auto cleared = store.clear_join_history();
    base::set_write_fault_hook({});
    logging::set_observer({});
    ASSERT_TRUE(cleared);
    // Only the three entries from before the clear are gone. The result, the list and the one
    // broadcast all include the newcomer.
    ASSERT_EQ(cleared->size(), 1u);
    EXPECT_EQ(cleared->front().display_name, "Alice");
    EXPECT_EQ(store.entries(), *cleared);
    // The file holds the list as it was when the write began; the newcomer reaches it with the
    // queued task below.
    EXPECT_EQ(dir.read("join-history.json"), "[]");
    EXPECT_EQ(pages.broadcasts, 1);
    EXPECT_EQ(pages.last, *cleared);
    held.run_oldest();
    EXPECT_EQ(load_join_history(dir.path()), *cleared);
}

}  // namespace
}  // namespace parlo::storage
