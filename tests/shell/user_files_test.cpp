// The user's files on disk, whoever writes them: a damaged file is kept as a
// copy before it is written over, symbolic links survive a save, and every
// file is the user's alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/config_dir.hpp"
#include "storage/join_history.hpp"
#include "logging/log_file.hpp"
#include "logging/log.hpp"
#include "storage/settings_store.hpp"
#include "support/scratch_config.hpp"
#include "support/temp_folder.hpp"
#include "storage/overlay_geometry.hpp"
#include "storage/view_options.hpp"
#include "storage/json_file.hpp"

namespace parlo::base {
namespace {

namespace fs = std::filesystem;
using testing::ScratchConfig;
using testing::TempFolder;

// One of the program's files with the operation that writes it and a check
// of what it then holds.
struct UserFile {
    // Doubles as the prefix that damaged_copies() searches for and as the start of the expected
    // warnings, so it must be the exact file name inside the configuration folder.
    const char* name;
    // The "truncated" damage keeps the first half of this text, so half of it must not parse as a
    // usable file.
    std::string good_text;         // a usable file
    std::string wrong_typed_text;  // valid JSON with one field of the wrong type
    // A true Status alone does not prove that the join history was written, because its row
    // returns success whatever happens. Tests therefore also check the text on disk or the logged
    // warnings.
    std::function<Status(const ConfigDir&)> save;
    // Takes the text and not the folder, so the same check serves a file in the folder and the
    // target of a link that lies elsewhere.
    std::function<bool(const std::string&)> holds_the_save;
    // What the program reads from the folder at start is the default (or nothing).
    std::function<bool(const ConfigDir&)> loads_the_default;
};

// Builds a fresh table on each call. The lambdas capture the saved values by copy, because the
// locals are gone by the time a test calls save or holds_the_save. A new kind of file added here
// is picked up by the tests that loop over the table.
std::vector<UserFile> every_writer() {
    const storage::Settings saved{"1187", "secret", false, true, storage::Alignment::Right, true, false, true, 80, false};
    const storage::TokenSet token{"access", "refresh", 1700000000};
    const storage::JoinHistory history{
        {"3f2b8c1e-1111-4aaa-8bbb-0123456789ab", storage::JoinKind::Join, "42", "Alice", 1738310709042, "General"}};
    const storage::WindowGeometry placement{-40, 30, 300, 500};
    const storage::ViewOptions options{true, true, 125, true};
    return {
        {"settings.json", *storage::settings_file_text(storage::Settings{}), R"({"client_id": "1187", "opacity": 50.5})",
         [saved](const ConfigDir& dir) { return storage::save_settings(dir, saved); },
         [saved](const std::string& text) { return storage::parse_settings(text) == saved; },
         [](const ConfigDir& dir) { return storage::load_settings(dir) == storage::Settings{}; }},
        {"token.json", *storage::token_file_text(token), R"({"access_token": "a", "refresh_token": "r", "expires_at": "soon"})",
         [token](const ConfigDir& dir) { return storage::save_token(dir, token); },
         [token](const std::string& text) { return storage::parse_token(text) == token; },
         [](const ConfigDir& dir) { return !storage::load_token(dir) && !storage::settings_view(dir, {}).has_token; }},
        {"join-history.json", storage::to_json(history).dump(2),
         R"([{"id": "a", "kind": "join", "user_id": "1", "display_name": "A", "timestamp": "yesterday"}])",
         [history](const ConfigDir& dir) {
             // This call gives no result to pass on: a failed write shows only as a logged
             // warning, which save_error() picks up.
             storage::save_join_history(dir, history);
             return Status{};
         },
         [history](const std::string& text) { return storage::parse_history(text) == history; },
         [](const ConfigDir& dir) { return storage::load_join_history(dir).empty(); }},
        {"overlay-window.json", storage::format_geometry(placement), R"({"x": 1, "y": 2, "width": 50.5, "height": 480})",
         [placement](const ConfigDir& dir) { return storage::save_geometry_file(dir, placement); },
         [placement](const std::string& text) { return storage::parse_geometry(text) == placement; },
         [](const ConfigDir& dir) {
             // This row goes through the bounded reader and the parser directly. Both a refused
             // read, which gives no text, and text that does not parse count as the default.
             const auto text = storage::read_config_file(*dir, storage::geometry_file_name, storage::max_file_bytes, "parlo_lib::windows");
             return !text || !storage::parse_geometry(*text);
         }},
        {"view-options.json", storage::to_json(storage::ViewOptions{}).dump(2), R"({"size": 80})",
         [options](const ConfigDir& dir) { return storage::save_view_options(dir, options); },
         [options](const std::string& text) { return storage::parse_view_options(text) == options; },
         [](const ConfigDir& dir) { return storage::load_view_options(dir) == storage::ViewOptions{}; }},
    };
}

// Follows links, so for a link it reports the mode of the target. On failure it returns 07777, a
// value the 0777 mask can never produce, so a missing file fails both kinds of check made here: it
// is not 0600, and 07777 & 077 is 077, not 0.
unsigned mode_of(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 07777;
    return st.st_mode & 0777;
}

// The copies "<name>.damaged-..." in the folder.
std::vector<fs::path> damaged_copies(const ScratchConfig& config, const std::string& name) {
    // Directory iteration has no fixed order, so callers either expect a single copy or sort what
    // they read from the copies.
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(config.dir()))
        if (e.path().filename().string().starts_with(name + ".damaged-")) out.push_back(e.path());
    return out;
}

// Warnings logged while it lives.
struct Warnings {
    // The observer keeps a pointer to this object, so the object must stay where it is; the mutex
    // member already rules out copying and moving it. Messages below or above the Warn level are
    // dropped.
    Warnings() {
        logging::set_observer([this](logging::Level level, std::string_view, std::string_view message) {
            // The lock is shared with take(), so a message logged from another thread cannot meet
            // the list while it is being emptied.
            std::lock_guard lock(mu);
            if (level == logging::Level::Warn) lines.emplace_back(message);
        });
    }
    // The destructor body runs before the members are destroyed, so the observer is gone before
    // `lines` and `mu` are. Without this, the next logged message would write into a dead object.
    ~Warnings() { logging::set_observer({}); }
    std::vector<std::string> take() {
        std::lock_guard lock(mu);
        // Empties the list as it hands it over, so each call returns just the warnings since the
        // call before. The tests use this to tell the warnings of a read from those of a save.
        return std::exchange(lines, {});
    }
    std::mutex mu;
    std::vector<std::string> lines;
};

struct Damage {
    const char* name;
    std::function<void(const ScratchConfig&, const UserFile&)> apply;
};

// Each of the five files meets each of the five damages in a scratch folder of its own, 25 runs in
// all, so a copy left by one run cannot be counted in another.
TEST(UserFiles, AnUnusableFileIsKeptAsAPrivateCopyBeforeTheFirstSaveOverIt) {
    // The garbage text is built with its length, 8, because it contains a zero byte at which a
    // plain C string would end.
    const Damage damages[] = {
        {"empty", [](const ScratchConfig& c, const UserFile& f) { c.write(f.name, ""); }},
        {"truncated",
         [](const ScratchConfig& c, const UserFile& f) { c.write(f.name, f.good_text.substr(0, f.good_text.size() / 2)); }},
        {"garbage", [](const ScratchConfig& c, const UserFile& f) { c.write(f.name, std::string("\x89PNG\r\n\0\xff", 8)); }},
        {"one field of the wrong type", [](const ScratchConfig& c, const UserFile& f) { c.write(f.name, f.wrong_typed_text); }},
        {"unreadable (a folder in its place)",
         [](const ScratchConfig& c, const UserFile& f) {
             // A folder cannot be read as a file, yet it can be moved aside whole. The file inside
             // it shows later that the contents went along with it.
             fs::create_directory(c.file(f.name));
             c.write(std::string(f.name) + "/inside", "kept");
         }},
    };
    for (const UserFile& file : every_writer()) {
        for (const Damage& damage : damages) {
            const std::string what = std::string(file.name) + ", " + damage.name;
            ScratchConfig config;
            damage.apply(config, file);
            // Must be read before the save, which puts new text under this name. It is compared
            // only when the copy is a regular file.
            const auto before = config.read(file.name);
            // Gives group and others read access on purpose, so that the later check of the copy's
            // mode proves the rights were taken away and were not merely absent from the start. A
            // folder keeps the mode it was created with.
            if (fs::is_regular_file(config.file(file.name))) fs::permissions(config.file(file.name), fs::perms(0644));
            Warnings warnings;

            ASSERT_TRUE(file.save(config.dir())) << what;
            const auto copies = damaged_copies(config, file.name);
            ASSERT_EQ(copies.size(), 1u) << what;
            // The suffix is a UTC time to the millisecond with dashes in place of colons, as in
            // "settings.json.damaged-2020-01-01T00-00-00.000Z".
            EXPECT_TRUE(std::regex_match(copies[0].filename().string(),
                                         std::regex(std::string(file.name) +
                                                    R"(\.damaged-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z)")))
                << what << ": " << copies[0];
            if (fs::is_directory(copies[0])) {
                EXPECT_EQ(*read_whole_file(copies[0] / "inside"), "kept") << what;
            } else {
                // The two fallbacks differ, so a copy that cannot be read never compares equal to
                // an original that could not be read either.
                EXPECT_EQ(read_whole_file(copies[0]).value_or("?"), before.value_or("!")) << what;
            }
            EXPECT_EQ(mode_of(copies[0]) & 077, 0u) << what << ": the copy is the user's alone";
            // Comparing the whole list demands exactly one warning, and it must give the full path
            // of the copy. The call also empties the list for the check after the second save.
            EXPECT_EQ(warnings.take(),
                      std::vector<std::string>{std::string(file.name) +
                                               " was unusable and is replaced; the old file is kept as " +
                                               copies[0].string()})
                << what;
            EXPECT_TRUE(file.holds_the_save(config.read(file.name).value_or(""))) << what;

            // The file is usable now: the next save keeps no other copy.
            ASSERT_TRUE(file.save(config.dir())) << what;
            // The count stays at 1 because the text just written has to pass as usable. A save
            // that could not recognise its own output would set aside another copy each time.
            EXPECT_EQ(damaged_copies(config, file.name).size(), 1u) << what;
            EXPECT_TRUE(warnings.take().empty()) << what;
        }

        // A missing or usable file leaves no copy.
        ScratchConfig config;
        // The first save finds no file at all and the second one finds good_text; neither may
        // leave a copy.
        ASSERT_TRUE(file.save(config.dir())) << file.name;
        config.write(file.name, file.good_text);
        ASSERT_TRUE(file.save(config.dir())) << file.name;
        EXPECT_TRUE(damaged_copies(config, file.name).empty()) << file.name;
    }

    // Signing out keeps a damaged token file as a copy instead of removing it.
    ScratchConfig config;
    // The closing brace is missing, so this is not valid JSON and counts as damaged.
    config.write("token.json", R"({"access_token": "a")");
    storage::delete_token(config.dir());
    // The name itself must be free afterwards, so the user is signed out although the old text
    // survives in the copy.
    EXPECT_FALSE(config.read("token.json").has_value());
    ASSERT_EQ(damaged_copies(config, "token.json").size(), 1u);
    EXPECT_EQ(*read_whole_file(damaged_copies(config, "token.json")[0]), R"({"access_token": "a")");
}

TEST(UserFiles, ASaveThroughASymbolicLinkToAFileOfTheUsersReplacesItsTargetAndKeepsTheLink) {
    for (const UserFile& file : every_writer()) {
        ScratchConfig config;
        // A relative link to a link to the real file in another folder, as
        // dotfile managers make them.
        const fs::path elsewhere = config.dir().parent_path() / "dotfiles";
        // Lies beside the configuration folder and not in it, so the save has to write in a
        // different folder from the one it was given.
        fs::create_directories(elsewhere);
        const fs::path real = elsewhere / file.name;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the links are made and the save runs.
        std::ofstream(real) << file.good_text;
        // A relative link is resolved from the folder that holds it, so ".." leads to the parent
        // of the configuration folder. For settings.json the chain is settings.json, then middle,
        // then ../dotfiles/settings.json.
        fs::create_symlink(fs::path("..") / "dotfiles" / file.name, config.dir() / "middle");
        fs::create_symlink("middle", config.file(file.name));

        ASSERT_TRUE(file.save(config.dir())) << file.name;
        // The test for a link looks at the entry itself. A save that renamed its new file onto the
        // entry would leave a regular file here and cut the chain.
        EXPECT_TRUE(fs::is_symlink(config.file(file.name))) << file.name;
        EXPECT_TRUE(fs::is_symlink(config.dir() / "middle")) << file.name;
        EXPECT_TRUE(file.holds_the_save(*read_whole_file(real))) << file.name;
        // The stream created the target with the default rights, so the 0600 has to come from the
        // save.
        EXPECT_EQ(mode_of(real), 0600u) << file.name;
        // No temporary file is left beside the link or the target.
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1) << file.name;

    }
}

// What a path holds, to tell whether anything changed there.
struct Snapshot {
    // A path that does not exist keeps these defaults, so two snapshots of a missing entry compare
    // equal.
    fs::file_type type = fs::file_type::not_found;
    std::string link_target;
    // At most 256 bytes are kept, so the 1 GB case stays cheap. A change further in shows through
    // the size or the modification time.
    std::string text;  // a regular file's first bytes
    std::uintmax_t size = 0;
    unsigned mode = 0;
    uid_t owner = 0;
    // Reveals a file that was rewritten with the same text, which the size, mode and text would
    // all miss.
    std::int64_t mtime_ns = 0;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// GoogleTest finds this by its name and namespace and uses it in failure messages. The mode is
// printed in octal, then the stream is set back to decimal for the numbers that follow.
void PrintTo(const Snapshot& s, std::ostream* out) {
    *out << "{type " << static_cast<int>(s.type) << ", mode " << std::oct << s.mode << std::dec << ", owner " << s.owner
         << ", size " << s.size << ", mtime " << s.mtime_ns << (s.link_target.empty() ? "" : ", link to " + s.link_target)
         << "}";
}

Snapshot snapshot(const fs::path& p) {
    Snapshot out;
    struct stat st {};
    // Looks at a link itself and not at its target, so a dangling link still has a snapshot and a
    // link swapped for its target is noticed.
    if (::lstat(p.c_str(), &st) != 0) return out;
    out.type = fs::symlink_status(p).type();
    out.mode = st.st_mode & 07777;
    out.owner = st.st_uid;
    out.size = static_cast<std::uintmax_t>(st.st_size);
    out.mtime_ns = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (S_ISLNK(st.st_mode)) out.link_target = fs::read_symlink(p).string();
    // Only regular files are opened: opening a named pipe for reading would block until someone
    // opened it for writing.
    if (S_ISREG(st.st_mode)) {
        std::ifstream in(p, std::ios::binary);
        out.text.resize(256);
        in.read(out.text.data(), 256);
        // Cuts the buffer to the bytes really read: "my notes\n" gives 9, not 256 with zeros at
        // the end.
        out.text.resize(static_cast<std::size_t>(in.gcount()));
    }
    return out;
}

// The same, where only the rights of others may have been taken away: what
// the program may do to an entry inside its own folder.
Snapshot owner_view(Snapshot s) {
    // Drops the bits of group and others but keeps the owner's and the special ones. A file going
    // from 0644 to 0600 compares equal, while one going to 0400 does not.
    s.mode &= 07700;
    return s;
}

// Every entry under `root`, links not followed.
std::map<fs::path, Snapshot> snapshot_tree(const fs::path& root) {
    std::map<fs::path, Snapshot> out;
    // The root gets no entry of its own, so a caller that cares about a folder's own mode or time
    // must start from its parent.
    for (const auto& e : fs::recursive_directory_iterator(root)) out[e.path()] = snapshot(e.path());
    return out;
}

// A folder entry that no reader may use, and what outside the folder it
// points at. Another user's files are owned by nobody (the tests run as root
// or as a user who may give a file away: otherwise those cases are skipped).
struct Hostile {
    const char* name;
    // Such a case is skipped when may_give_files_away() fails, since the file would then still
    // belong to the user.
    bool needs_chown;
    // When true, the tests demand a warning that begins with the file name and " is not used: it
    // ". When false, only the default value is demanded of the read.
    bool refused_unread;  // else read, and found to be no file of the program
    // Expects that nothing exists at `entry` yet and that the folder `outside` does. It runs
    // before the snapshots are taken, so what it creates counts as the state to preserve.
    std::function<void(const fs::path& entry, const fs::path& outside, const UserFile&)> make;
};

constexpr uid_t nobody = 65534;

const Hostile hostile_cases[] = {
    {"a link to a file of the user's that is no file of the program", false, false,
     [](const fs::path& entry, const fs::path& outside, const UserFile&) {
         // Plain text that none of the parsers accepts, so reading it through the link is allowed
         // but must end in the default.
         std::ofstream(outside / "notes.txt") << "my notes\n";
         fs::permissions(outside / "notes.txt", fs::perms(0644));
         fs::create_symlink(outside / "notes.txt", entry);
     }},
    {"a link to another user's file", true, true,
     [](const fs::path& entry, const fs::path& outside, const UserFile& f) {
         // The text is that of a usable file, so a refusal has to come from the owner and not from
         // the contents.
         std::ofstream(outside / "theirs.json") << f.good_text;
         // Comes before the chown, because a user without root's rights could no longer change the
         // mode after giving the file away. Read access for all means that the refusal cannot be a
         // plain permission error.
         fs::permissions(outside / "theirs.json", fs::perms(0644));
         (void)::chown((outside / "theirs.json").c_str(), nobody, nobody);
         fs::create_symlink(outside / "theirs.json", entry);
     }},
    {"a link that leads nowhere", false, true,
     [](const fs::path& entry, const fs::path& outside, const UserFile&) {
         // The target is never created. If a save wrote through the link, the file would turn up
         // in the snapshot of `outside`.
         fs::create_symlink(outside / "nothing-here", entry);
     }},
    {"a link to a folder", false, true,
     [](const fs::path& entry, const fs::path& outside, const UserFile&) {
         fs::create_directory(outside / "folder");
         fs::create_symlink(outside / "folder", entry);
     }},
    {"a named pipe", false, true,
     [](const fs::path& entry, const fs::path&, const UserFile&) { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); }},
    {"a folder", false, true,
     [](const fs::path& entry, const fs::path&, const UserFile&) {
         fs::create_directory(entry);
         std::ofstream(entry / "inside") << "kept";
     }},
    {"a 1 GB file", false, true,
     [](const fs::path& entry, const fs::path&, const UserFile& f) {
         std::ofstream(entry) << f.good_text;
         // The usable text at the start is followed by zeros up to 1 << 30 bytes. The case expects
         // the size to be refused before any of it is read.
         fs::resize_file(entry, std::uintmax_t{1} << 30);  // sparse: no disk is used
     }},
    {"another user's file", true, true,
     [](const fs::path& entry, const fs::path&, const UserFile& f) {
         std::ofstream(entry) << f.good_text;
         fs::permissions(entry, fs::perms(0644));
         (void)::chown(entry.c_str(), nobody, nobody);
     }},
    {"a hard link to a file of the user's outside the folder", false, true,
     [](const fs::path& entry, const fs::path& outside, const UserFile& f) {
         std::ofstream(outside / "notes.txt") << f.good_text;
         // Both names lead to one and the same file, so a chmod or a write through the entry would
         // show on notes.txt too. The strict comparison of `outside` demands that it stays 0644,
         // even where owner_view() would let the entry be tightened.
         fs::permissions(outside / "notes.txt", fs::perms(0644));
         fs::create_hard_link(outside / "notes.txt", entry);
     }},
    {"a link to a file of the user's in a folder every user may write to", false, true,
     [](const fs::path& entry, const fs::path& outside, const UserFile& f) {
         fs::create_directory(outside / "shared");
         // Set in a separate step because the umask limits the mode at creation. The sticky bit
         // keeps users from removing each other's files, but everyone can still add entries.
         fs::permissions(outside / "shared", fs::perms(01777));
         std::ofstream(outside / "shared" / f.name) << f.good_text;
         fs::permissions(outside / "shared" / f.name, fs::perms(0644));
         fs::create_symlink(outside / "shared" / f.name, entry);
     }},
};

// Tries a real chown on a throwaway file and does not ask for the user id, so it also answers
// correctly where a user other than root holds that right.
bool may_give_files_away() {
    TempFolder probe;
    std::ofstream(probe.path() / "f") << "x";
    return ::chown((probe.path() / "f").c_str(), nobody, nobody) == 0;
}

TEST(UserFiles, AnEntryThatIsNoFileOfTheUsersIsNeverReadWrittenOrChangedThrough) {
    const bool can_chown = may_give_files_away();
    for (const UserFile& file : every_writer()) {
        for (const Hostile& hostile : hostile_cases) {
            const std::string what = std::string(file.name) + ", " + hostile.name;
            if (hostile.needs_chown && !can_chown) continue;
            ScratchConfig config;
            const fs::path outside = config.dir().parent_path() / "outside";
            fs::create_directories(outside);
            // The entry goes into a fresh folder for each pair of file and case; its snapshots
            // follow at once, before the program touches anything.
            hostile.make(config.file(file.name), outside, file);
            const auto outside_before = snapshot_tree(outside);
            const Snapshot entry_before = snapshot(config.file(file.name));
            Warnings warnings;

            // Start-up reads it without waiting and takes the default.
            EXPECT_TRUE(file.loads_the_default(config.dir())) << what;
            const auto read_warnings = warnings.take();
            if (hostile.refused_unread) {
                ASSERT_FALSE(read_warnings.empty()) << what;
                EXPECT_TRUE(read_warnings[0].starts_with(std::string(file.name) + " is not used: it ")) << what;
            }
            // This may take rights from group and others on an entry in the folder, say 0644 to
            // 0600, so the comparison goes through owner_view().
            keep_user_files_private(config.dir());
            EXPECT_EQ(owner_view(snapshot(config.file(file.name))), owner_view(entry_before)) << what << ": nothing changed at start";

            // A save keeps the entry itself aside and writes a file of its own.
            ASSERT_TRUE(file.save(config.dir())) << what;
            const auto copies = damaged_copies(config, file.name);
            ASSERT_EQ(copies.size(), 1u) << what;
            // Moving an entry by rename keeps its type, link target, size, owner and modification
            // time, so the copy can be compared with the snapshot of the original. A copy made by
            // writing new bytes would differ in its time.
            EXPECT_EQ(owner_view(snapshot(copies[0])), owner_view(entry_before)) << what << ": the entry is kept as it was";
            // For an entry of another user even the bits of group and others must be untouched, so
            // the modes are compared without the mask.
            if (entry_before.owner != ::geteuid()) {
                EXPECT_EQ(snapshot(copies[0]).mode, entry_before.mode) << what;
            }
            // Asks about the entry itself: a link that leads to a regular file would not pass.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(config.file(file.name)))) << what;
            EXPECT_EQ(mode_of(config.file(file.name)), 0600u) << what;
            EXPECT_TRUE(file.holds_the_save(config.read(file.name).value_or(""))) << what;
            // Compared without owner_view(), so a mere chmod outside the folder is a failure too.
            EXPECT_EQ(snapshot_tree(outside), outside_before) << what << ": nothing outside the folder changed";
        }
    }
}

TEST(UserFiles, TheLogIsNeverOpenedThroughALinkOrSomethingThatIsNoFile) {
    const bool can_chown = may_give_files_away();
    for (const Hostile& hostile : hostile_cases) {
        if (hostile.needs_chown && !can_chown) continue;
        if (std::string_view(hostile.name) == "a 1 GB file") continue;  // rotated: see the rotation test
        ScratchConfig config;
        const fs::path outside = config.dir().parent_path() / "outside";
        fs::create_directories(outside);
        // The makers use only the name and the text of this row. Its functions are empty and would
        // throw if called.
        const UserFile log{"parlo.log", "earlier lines\n", "", {}, {}, {}};
        hostile.make(config.file("parlo.log"), outside, log);
        const auto outside_before = snapshot_tree(outside);
        const Snapshot entry_before = snapshot(config.file("parlo.log"));

        EXPECT_EQ(logging::LogFile::open(config.dir()), nullptr) << hostile.name << ": this run has no log";
        // Stricter than for the other files: a refused log entry may not even have its rights
        // tightened. This also holds for the link to the user's own notes, which the other files
        // may read.
        EXPECT_EQ(snapshot(config.file("parlo.log")), entry_before) << hostile.name;
        EXPECT_EQ(snapshot_tree(outside), outside_before) << hostile.name;
    }
}

// Saves the file and gives the error it failed with (the join history logs
// its own), or "" when it was saved.
std::string save_error(const UserFile& file, const ConfigDir& dir, Warnings& warnings) {
    // An error in the Status wins. Otherwise the last warning counts, so earlier ones, such as
    // from the attempt to open the log, do not hide it. The call empties `warnings`.
    const Status st = file.save(dir);
    if (!st) return st.error().chain();
    const auto logged = warnings.take();
    return logged.empty() ? "" : logged.back();
}

TEST(UserFiles, NothingIsReadWrittenOrChangedInAFolderThatOtherUsersMayWriteTo) {
    struct Case {
        const char* name;
        // Makes the configuration folder under `root`.
        std::function<fs::path(const fs::path& root)> make;
    };
    const Case cases[] = {
        {"a folder every user may write to (1777)",
         [](const fs::path& root) {
             fs::create_directory(root / "com.tamber.parlo");
             // Needed after the creation, where a common umask of 022 would leave 0755 and the
             // folder would not be open to others.
             fs::permissions(root / "com.tamber.parlo", fs::perms(01777));
             return root / "com.tamber.parlo";
         }},
        {"a link to such a folder",
         [](const fs::path& root) {
             fs::create_directory(root / "shared");
             fs::permissions(root / "shared", fs::perms(01777));
             fs::create_symlink(root / "shared", root / "com.tamber.parlo");
             return root / "com.tamber.parlo";
         }},
        {"a folder others may write to without the sticky bit",
         [](const fs::path& root) {
             fs::create_directory(root / "com.tamber.parlo");
             fs::permissions(root / "com.tamber.parlo", fs::perms(0777));
             return root / "com.tamber.parlo";
         }},
    };
    for (const Case& c : cases) {
        for (const UserFile& file : every_writer()) {
            const std::string what = std::string(c.name) + ", " + file.name;
            TempFolder root;
            const fs::path dir = c.make(root.path());
            // The file is the user's own, usable and has ordinary rights, so the folder is the one
            // reason left to refuse it.
            std::ofstream(dir / file.name) << file.good_text;
            fs::permissions(dir / file.name, fs::perms(0644));
            std::ofstream(dir / "parlo.log") << "earlier lines\n";
            fs::permissions(dir / "parlo.log", fs::perms(0644));
            // Taken from the parent, so that the mode and time of the configuration folder itself
            // are compared too. A temporary file made and removed again would change that time.
            const auto before = snapshot_tree(root.path());
            Warnings warnings;

            EXPECT_TRUE(file.loads_the_default(dir)) << what;
            const auto read_warnings = warnings.take();
            ASSERT_FALSE(read_warnings.empty()) << what;
            EXPECT_EQ(read_warnings[0], std::string(file.name) + " is not used: it lies in a folder that other users may write to")
                << what;
            keep_user_files_private(dir);
            EXPECT_EQ(logging::LogFile::open(dir), nullptr) << what << ": this run has no log";
            // The message must hold the path as it was given: in the link case that is the link
            // and not the "shared" folder behind it.
            EXPECT_THAT(save_error(file, dir, warnings), ::testing::HasSubstr("other users may write to the folder " + dir.string()))
                << what;
            EXPECT_EQ(snapshot_tree(root.path()), before) << what << ": nothing was created, changed or chmodded";
        }
    }
}

// Swaps `entry` again and again, each time in one rename, between the
// entries `make` makes, until it is destroyed.
class EntrySwapper {
public:
    // The thread starts swapping before the constructor returns, so the folder of `entry` must
    // exist already and anything the makers refer to must outlive this object.
    EntrySwapper(fs::path entry, std::vector<std::function<void(const fs::path&)>> make)
        : entry_(std::move(entry)), make_(std::move(make)), thread_([this] { run(); }) {}
    ~EntrySwapper() {
        // The flag must be set before the join, or the join would wait for a loop that never ends.
        stop_ = true;
        thread_.join();
    }
    long swaps() const { return swaps_; }

private:
    void run() {
        // Lies in the same folder as the entry, so the rename stays within one file system and
        // replaces the entry in one step.
        const fs::path spare = entry_.parent_path() / ".swap";
        for (std::size_t n = 0; !stop_; ++n) {
            std::error_code ec;
            // A spare can be left over when a rename failed, and making a link at a name that
            // exists would throw. The error for a missing spare is ignored.
            fs::remove(spare, ec);
            make_[n % make_.size()](spare);
            fs::rename(spare, entry_, ec);
            // Counts only renames that succeeded, so the total says how often the entry was really
            // replaced.
            if (!ec) ++swaps_;
        }
    }
    fs::path entry_;
    std::vector<std::function<void(const fs::path&)>> make_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    // Declared last because members are initialised in order of declaration: run() uses all the
    // others as soon as the thread starts.
    std::thread thread_;
};

TEST(UserFiles, AnEntrySwappedWhileSavesRunNeverLeadsAWriteOutsideTheFolder) {
    const bool can_chown = may_give_files_away();
    for (const UserFile& file : every_writer()) {
        // Only these two rows run the race, as each needs hundreds of saves or more.
        if (std::string_view(file.name) != "settings.json" && std::string_view(file.name) != "view-options.json") continue;
        ScratchConfig config;
        const fs::path root = config.dir().parent_path();
        // The link's own target, which saves may replace.
        fs::create_directories(root / "dotfiles");
        std::ofstream(root / "dotfiles" / file.name) << file.good_text;
        // What no save may create, replace, change or chmod.
        const fs::path sentinel = root / "sentinel";
        // Kept apart from "dotfiles", whose file the saves are allowed to replace, so this tree
        // can be compared strictly.
        fs::create_directories(sentinel);
        std::ofstream(sentinel / "notes.txt") << "my notes\n";
        fs::permissions(sentinel / "notes.txt", fs::perms(0644));
        std::ofstream(sentinel / "theirs.json") << file.good_text;
        fs::permissions(sentinel / "theirs.json", fs::perms(0644));
        if (can_chown) {
            ASSERT_EQ(::chown((sentinel / "theirs.json").c_str(), nobody, nobody), 0);
        }
        const auto sentinel_before = snapshot_tree(sentinel);

        // The block that follows ends the swapping before anything is compared. Its loop makes at
        // least 400 saves and goes on until 3000 swaps, but stops at 100,000 saves so that a
        // starved thread cannot hang the test. Results of the saves are ignored, since one may
        // fail when the entry changes under it.
        long swaps = 0;
        {
            // The target is captured by copy, because the returned function runs later on the
            // swapper's thread.
            const auto link_to = [](fs::path target) {
                return [target](const fs::path& at) { fs::create_symlink(target, at); };
            };
            EntrySwapper swapper(config.file(file.name),
                                 {link_to(root / "dotfiles" / file.name), link_to(sentinel / "nothing-yet"),
                                  link_to(root / "dotfiles" / file.name), link_to(sentinel / "theirs.json"),
                                  link_to(root / "dotfiles" / file.name),
                                  [&](const fs::path& at) { fs::create_hard_link(sentinel / "notes.txt", at); }});
            // Saves go on until the entry was swapped some thousands of times.
            for (int save = 0; save < 400 || (swapper.swaps() < 3000 && save < 100'000); ++save) (void)file.save(config.dir());
            // Read while the swapper still exists; it is destroyed at the end of this block.
            swaps = swapper.swaps();
        }
        // Fails when the loop ended at its limit of saves, since too few swaps would make the
        // other checks prove little.
        EXPECT_GE(swaps, 3000) << file.name;
        EXPECT_EQ(snapshot_tree(sentinel), sentinel_before) << file.name;
        // The swaps can make many saves set an entry aside, so the pruning of old copies has to
        // keep up during the race as well.
        EXPECT_LE(damaged_copies(config, file.name).size(), storage::kept_damaged_copies) << file.name;
    }
}

TEST(UserFiles, OnlyTheNewestDamagedCopiesOfAFileAreKept) {
    for (const UserFile& file : every_writer()) {
        ScratchConfig config;
        // A folder once found in the file's place is never removed.
        const fs::path folder_copy = config.file(std::string(file.name) + ".damaged-2020-01-01T00-00-00.000Z");
        fs::create_directory(folder_copy);
        for (int round = 0; round < 6; ++round) {
            // None of these texts is JSON, so each of the six saves sets one more copy aside. The
            // number in the text tells later which rounds survived.
            config.write(file.name, "damaged " + std::to_string(round));
            ASSERT_TRUE(file.save(config.dir())) << file.name;
        }
        std::vector<std::string> kept;
        for (const fs::path& copy : damaged_copies(config, file.name))
            if (copy != folder_copy) {
            kept.push_back(read_whole_file(copy).value_or("?"));
        }
        std::sort(kept.begin(), kept.end());
        // Rounds 0 to 2 have been pruned and the last three remain. The list is fixed at three, so
        // changing storage::kept_damaged_copies means changing it here too.
        EXPECT_EQ(kept, (std::vector<std::string>{"damaged 3", "damaged 4", "damaged 5"})) << file.name;
        EXPECT_TRUE(fs::is_directory(folder_copy)) << file.name;
    }
}

TEST(UserFiles, ASaveLargerThanItsReaderTakesFailsAndLeavesTheFile) {
    struct Case {
        const char* name;
        std::uintmax_t bound;
        // The file text with a value of `n` bytes, and saving that value.
        std::function<std::string(std::size_t n)> text;
        std::function<Status(const ConfigDir&, std::size_t n)> save;
    };
    // The digit needs no escaping in JSON, so each one adds exactly one byte to the file and its
    // size can be set to the byte.
    const auto settings_with = [](std::size_t n) {
        storage::Settings s;
        s.client_id = std::string(n, '1');
        return s;
    };
    const auto token_with = [](std::size_t n) { return storage::TokenSet{std::string(n, 'a'), "r", 1}; };
    const Case cases[] = {
        {"settings.json", storage::max_file_bytes,
         [&](std::size_t n) { return *storage::settings_file_text(settings_with(n)); },
         [&](const ConfigDir& dir, std::size_t n) { return storage::save_settings(dir, settings_with(n)); }},
        {"token.json", storage::max_file_bytes,
         [&](std::size_t n) { return *storage::token_file_text(token_with(n)); },
         [&](const ConfigDir& dir, std::size_t n) { return storage::save_token(dir, token_with(n)); }},
    };
    for (const Case& c : cases) {
        // The text with an empty value is the fixed part, and the rest of the bound is left for
        // the value. With a bound of 1000 and a fixed part of 300, 700 would fit and 701 would be
        // one byte too many.
        const std::size_t fits = c.bound - c.text(0).size();
        ScratchConfig config;
        ASSERT_EQ(c.text(fits).size(), c.bound);
        ASSERT_TRUE(c.save(config.dir(), fits)) << c.name << ": a file of exactly the bound is written";
        EXPECT_EQ(config.read(c.name), c.text(fits)) << c.name;

        // One byte more than the save that just worked, which pins the limit down to the byte.
        const auto refused = c.save(config.dir(), fits + 1);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().chain(), std::string(c.name) + " would be " + std::to_string(c.bound + 1) +
                                               " bytes long, more than the " + std::to_string(c.bound) +
                                               " it may hold; the file is left as it was");
        EXPECT_EQ(config.read(c.name), c.text(fits)) << c.name;
        // The size is checked before the old file is set aside, so a refused save leaves no copy.
        EXPECT_TRUE(damaged_copies(config, c.name).empty()) << c.name;
    }

    // A settings file of one line just under the bound is read, but written
    // back pretty it would pass it: the save fails and the line stays.
    ScratchConfig config;
    std::string line = R"({"client_id":"","pinned":true})";
    // Position 14 lies between the two quotes of the empty client_id. The bare line is 30 bytes
    // long, so max_file_bytes - 31 digits go in and the result is one byte under the bound.
    line.insert(14, storage::max_file_bytes - line.size() - 1, '1');
    config.write("settings.json", line);
    const storage::Settings loaded = storage::load_settings(config.dir());
    // If the line had been refused, the defaults would be loaded, and saving those would not test
    // the bound.
    ASSERT_TRUE(loaded.pinned);
    EXPECT_FALSE(storage::save_settings(config.dir(), loaded));
    EXPECT_EQ(config.read("settings.json"), line);
    EXPECT_TRUE(damaged_copies(config, "settings.json").empty());

    // The join history logs the same, and keeps its file.
    storage::JoinHistory long_names(storage::max_entries);
    // Every name alone takes 16384 bytes, so the text comes to more than storage::max_entries
    // times that.
    for (auto& e : long_names) e = {"id", storage::JoinKind::Join, "1", std::string(16384, 'n'), 1, std::nullopt};
    // Puts a small file in place first, so there is something the refused save must keep.
    storage::save_join_history(config.dir(), {long_names[0]});
    const auto history_before = config.read("join-history.json");
    // Created after the small save, so the list can hold only what the oversized one logs.
    Warnings warnings;
    storage::save_join_history(config.dir(), long_names);
    EXPECT_THAT(warnings.take(), ::testing::ElementsAre(::testing::StartsWith("could not write join history: join-history.json would be ")));
    EXPECT_EQ(config.read("join-history.json"), history_before);
}

TEST(UserFiles, EveryFileIsTheUsersAloneAfterASaveAndAfterStart) {
    ScratchConfig config;
    for (const UserFile& file : every_writer()) {
        config.write(file.name, file.good_text);
        fs::permissions(config.file(file.name), fs::perms(0644));
        ASSERT_TRUE(file.save(config.dir())) << file.name;
        EXPECT_EQ(mode_of(config.file(file.name)), 0600u) << file.name;
    }

    // Files left readable by others, as an older version wrote them, are
    // tightened at start; the log is created and reopened owner-only.
    for (const char* name : user_files) {
        // The text is not usable for any of the files, which shows that tightening the rights does
        // not depend on the contents.
        config.write(name, "x");
        fs::permissions(config.file(name), fs::perms(0644));
    }
    config.write("other.txt", "x");
    fs::permissions(config.file("other.txt"), fs::perms(0644));
    keep_user_files_private(config.dir());
    for (const char* name : user_files) EXPECT_EQ(mode_of(config.file(name)), 0600u) << name;
    // Only the names listed in user_files are touched, so a stranger in the same folder keeps its
    // 0644.
    EXPECT_EQ(mode_of(config.file("other.txt")), 0644u) << "files of others are left alone";

    // Loosened again so that opening the log has to tighten an existing file by itself.
    fs::permissions(config.file("parlo.log"), fs::perms(0644));
    EXPECT_NE(logging::LogFile::open(config.dir()), nullptr);
    EXPECT_EQ(mode_of(config.file("parlo.log")), 0600u);
    // With the file gone, the next open takes the other path and must create it as 0600 from the
    // start.
    fs::remove(config.file("parlo.log"));
    EXPECT_NE(logging::LogFile::open(config.dir()), nullptr);
    EXPECT_EQ(mode_of(config.file("parlo.log")), 0600u);
}

}  // namespace
}  // namespace parlo::base
