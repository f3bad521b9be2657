/*
 * Checks how settings and tokens are read from JSON, written back and turned into what the rest of
 * the program uses. Text goes through parse_settings or parse_token, which give a record or
 * nothing; the load functions do the same for a file in a folder, where load_settings falls back
 * to defaults and load_token reports no token. The save functions are held to exact bytes and file
 * rights. The last tests cover values derived from a record: the effective credentials and the
 * view with its clamped opacity. Tests that touch files use their own temporary folders, so no
 * state passes between them.
 */
#include "storage/settings_store.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace parlo::storage {
namespace {

using parlo::testing::TempFolder;

// Starts from the defaults and applies one change, so an expected record names only what the text
// sets. Fields left alone are thereby checked to keep their defaults.
Settings with(const std::function<void(Settings&)>& change) {
    Settings s;
    change(s);
    return s;
}

// An empty optional, which differs from Settings{}: the text "{}" is valid and gives a record of
// defaults, while a rejected text gives no record at all.
const auto unusable = std::optional<Settings>{};

// One text and what the reader makes of it. The text is raw bytes and may be invalid UTF-8 or no
// JSON.
struct SettingsCase {
    const char* name;
    std::string text;
    std::optional<Settings> expected;
};

// A single bad member rejects the whole text; nothing is salvaged from the rest. Opacity must be a
// plain integer from 0 to 255, so -0, 50.0 and 1e2 fail although their values would fit. Repeated
// keys are refused even inside members that are otherwise ignored. The array form gives values by
// position: a short array leaves the later fields at their defaults, an eleventh value is an
// error.
TEST(SettingsReading, EveryRuleOfTheReader) {
    const SettingsCase cases[] = {
        {"empty object gives defaults", "{}", Settings{}},
        {"only pinned", R"({"pinned": true})", with([](Settings& s) { s.pinned = true; })},
        {"white space around the value", " \n\t{\"pinned\": true}\r\n ", with([](Settings& s) { s.pinned = true; })},
        {"unknown keys are ignored", R"({"theme": {"a": [1, 2]}, "opacity": 5})",
         with([](Settings& s) { s.opacity = 5; })},
        {"opacity at the top of its range", R"({"opacity": 255})", with([](Settings& s) { s.opacity = 255; })},
        {"opacity zero", R"({"opacity": 0})", with([](Settings& s) { s.opacity = 0; })},
        {"right alignment", R"({"alignment": "right"})", with([](Settings& s) { s.alignment = Alignment::Right; })},
        {"non-ASCII text", "{\"client_id\": \"caf\xC3\xA9 \\u00e9\"}",
         with([](Settings& s) { s.client_id = "caf\xC3\xA9 \xC3\xA9"; })},
        {"every field", R"({"client_id": "1", "client_secret": "s", "click_through": true, "pinned": true,
            "alignment": "right", "join_history_enabled": true, "launch_at_startup": false,
            "only_show_while_discord_running": false, "opacity": 42, "keep_names_visible": true})",
         Settings{"1", "s", true, true, Alignment::Right, true, false, false, 42, true}},
        {"array form, empty", "[]", Settings{}},
        {"array form, leading values", R"(["id", "secret", true])", with([](Settings& s) {
             // Three values fill the first three fields in the order in which they are saved; the
             // other seven stay at their defaults.
             s.client_id = "id";
             s.client_secret = "secret";
             s.click_through = true;
         })},
        {"array form, all ten", R"(["1", "s", true, true, "right", true, false, false, 42, true])",
         Settings{"1", "s", true, true, Alignment::Right, true, false, false, 42, true}},

        {"opacity above 255", R"({"opacity": 300})", unusable},
        {"negative opacity", R"({"opacity": -1})", unusable},
        {"negative zero opacity", R"({"opacity": -0})", unusable},
        {"fractional opacity", R"({"opacity": 50.5})", unusable},
        {"opacity written with a fraction", R"({"opacity": 50.0})", unusable},
        {"opacity with an exponent", R"({"opacity": 1e2})", unusable},
        {"alignment with a capital", R"({"alignment": "Left"})", unusable},
        {"alignment of another word", R"({"alignment": "center"})", unusable},
        {"boolean written as text", R"({"pinned": "true"})", unusable},
        {"boolean written as number", R"({"pinned": 1})", unusable},
        {"text field null", R"({"client_id": null})", unusable},
        {"text field number", R"({"client_id": 123})", unusable},
        {"duplicated key", R"({"pinned": true, "pinned": false})", unusable},
        {"duplicated key inside an unknown member", R"({"x": {"a": 1, "a": 2}})", unusable},
        {"trailing garbage", R"({"pinned": true} x)", unusable},
        {"second value after the first", R"({"pinned": true} {})", unusable},
        {"cut off", R"({"pinned": true)", unusable},
        {"empty file", "", unusable},
        {"only white space", "  \n", unusable},
        {"a number", "42", unusable},
        {"null", "null", unusable},
        {"a text", R"("settings")", unusable},
        {"not UTF-8 inside a text", "{\"client_id\": \"\xFF\"}", unusable},
        {"not UTF-8 outside a text", "{\"pinned\": true}\xC3", unusable},
        {"lone surrogate escape", R"({"client_id": "\ud800"})", unusable},
        {"byte-order mark", "\xEF\xBB\xBF{}", unusable},
        {"array form, one value too many", R"(["1", "s", true, true, "right", true, false, false, 42, true, 1])",
         unusable},
        {"array form, wrong type", R"(["id", 5])", unusable},
    };
    for (const auto& c : cases) {
        // The parser keeps "unusable" apart from "defaults", a difference that the loader's result
        // no longer shows.
        EXPECT_EQ(parse_settings(c.text), c.expected) << c.name;
        // The loader gives the same record, or the defaults for an unusable file.
        TempFolder dir;
        // A new folder for each case keeps files left by an earlier text from affecting this one.
        dir.write("settings.json", c.text);
        EXPECT_EQ(load_settings(dir.path()), c.expected.value_or(Settings{})) << c.name;
    }
}

// One token text and its result; with no default token to fall back on, an unusable text stays an
// empty optional.
struct TokenCase {
    const char* name;
    std::string text;
    std::optional<TokenSet> expected;
};

// Both tokens must be present, though the access token may be empty; only the expiry may be left
// out, and then reads as 0. A null expiry is not the same as a missing one and is rejected. The
// expiry uses all 64 unsigned bits: 18446744073709551615 loads, one more is refused and does not
// wrap round to 0.
TEST(TokenReading, RequiredFieldsAndExpiry) {
    const TokenCase cases[] = {
        {"all fields", R"({"access_token": "a", "refresh_token": "r", "expires_at": 1700000000})",
         TokenSet{"a", "r", 1700000000}},
        {"no expiry reads as zero", R"({"access_token": "a", "refresh_token": "r"})", TokenSet{"a", "r", 0}},
        {"empty access token still loads", R"({"access_token": "", "refresh_token": "r"})", TokenSet{"", "r", 0}},
        {"largest expiry", R"({"access_token": "a", "refresh_token": "r", "expires_at": 18446744073709551615})",
         TokenSet{"a", "r", UINT64_MAX}},
        {"array form", R"(["a", "r"])", TokenSet{"a", "r", 0}},
        {"no refresh token", R"({"access_token": "a"})", std::nullopt},
        {"no access token", R"({"refresh_token": "r"})", std::nullopt},
        {"array form without refresh token", R"(["a"])", std::nullopt},
        {"expiry beyond 64 bits", R"({"access_token": "a", "refresh_token": "r", "expires_at": 18446744073709551616})",
         std::nullopt},
        {"negative expiry", R"({"access_token": "a", "refresh_token": "r", "expires_at": -1})", std::nullopt},
        {"fractional expiry", R"({"access_token": "a", "refresh_token": "r", "expires_at": 1.5})", std::nullopt},
        {"null expiry", R"({"access_token": "a", "refresh_token": "r", "expires_at": null})", std::nullopt},
        {"duplicated token", R"({"access_token": "a", "access_token": "b", "refresh_token": "r"})", std::nullopt},
        {"not JSON", "token", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_token(c.text), c.expected) << c.name;
        TempFolder dir;
        dir.write("token.json", c.text);
        // Unlike load_settings, load_token passes the failure on unchanged.
        EXPECT_EQ(load_token(dir.path()), c.expected) << c.name;
    }
}

// The layout is fixed to the byte: two blanks of indentation, fields in a set order, and no
// newline after the closing brace. Fields at their defaults are written too.
TEST(SettingsFiles, ExactBytesOfDefaultsAndOfAChangedRecord) {
    TempFolder dir;
    ASSERT_TRUE(save_settings(dir.path(), Settings{}));
    EXPECT_EQ(dir.read("settings.json"),
              "{\n"
              "  \"client_id\": \"\",\n"
              "  \"client_secret\": \"\",\n"
              "  \"click_through\": false,\n"
              "  \"pinned\": false,\n"
              "  \"alignment\": \"left\",\n"
              "  \"join_history_enabled\": false,\n"
              "  \"launch_at_startup\": true,\n"
              "  \"only_show_while_discord_running\": true,\n"
              "  \"opacity\": 100,\n"
              "  \"keep_names_visible\": false\n"
              "}");

    // The values are given by position, so reordering the members of Settings would break this
    // line. Every field differs from its default, and the secret holds a quote, a backslash and a
    // newline, which need escapes, and an é, which is written as its two UTF-8 bytes.
    const Settings changed{"12345", "se\"cr\\et\n\xC3\xA9", true, true, Alignment::Right, true, false, false, 7, true};
    ASSERT_TRUE(save_settings(dir.path(), changed));
    EXPECT_EQ(dir.read("settings.json"),
              "{\n"
              "  \"client_id\": \"12345\",\n"
              "  \"client_secret\": \"se\\\"cr\\\\et\\n\xC3\xA9\",\n"
              "  \"click_through\": true,\n"
              "  \"pinned\": true,\n"
              "  \"alignment\": \"right\",\n"
              "  \"join_history_enabled\": true,\n"
              "  \"launch_at_startup\": false,\n"
              "  \"only_show_while_discord_running\": false,\n"
              "  \"opacity\": 7,\n"
              "  \"keep_names_visible\": true\n"
              "}");
    // Reading the file back shows that the escapes are undone and no field is lost on the way.
    EXPECT_EQ(load_settings(dir.path()), changed);

    ASSERT_TRUE(save_token(dir.path(), TokenSet{"acc", "ref", 1700000000}));
    EXPECT_EQ(dir.read("token.json"),
              "{\n"
              "  \"access_token\": \"acc\",\n"
              "  \"refresh_token\": \"ref\",\n"
              "  \"expires_at\": 1700000000\n"
              "}");
}

// A save writes the known fields only and does not merge with what the file held before.
TEST(SettingsFiles, UnknownKeysAndDamagedFilesAreReplacedByTheNextSave) {
    TempFolder dir;
    dir.write("settings.json", R"({"pinned": true, "theme": "dark"})");
    Settings s = load_settings(dir.path());
    // True is not the default, so this proves that the file was read and that the unknown key did
    // not make it unusable.
    ASSERT_TRUE(s.pinned);
    ASSERT_TRUE(save_settings(dir.path(), s));
    EXPECT_EQ(dir.read("settings.json").find("theme"), std::string::npos);

    dir.write("settings.json", R"({"opacity": 300, "pinned": true})");
    ASSERT_TRUE(save_settings(dir.path(), load_settings(dir.path())));
    // The valid "pinned" is lost together with the bad opacity. Parsing directly, not through
    // load_settings, shows that the new file is itself valid, since the loader would give defaults
    // for a broken one as well.
    EXPECT_EQ(parse_settings(dir.read("settings.json")), Settings{});
    // ... and the damaged file is kept beside it.
    ASSERT_EQ(dir.names().size(), 2u);
    // The kept copy is expected second in names(), after settings.json; the check of the size
    // above guards the index.
    EXPECT_EQ(dir.read(dir.names()[1]), R"({"opacity": 300, "pinned": true})");
}

TEST(SettingsFiles, MissingFolderIsCreatedOwnerOnlyAndSecretsAreOwnerOnly) {
    TempFolder root;
    // Two levels are missing, so the save has to create the parent as well.
    const auto dir = root.path() / "a" / "com.tamber.parlo";
    // Loading from a folder that does not exist is no error: it gives the defaults, and no token.
    EXPECT_EQ(load_settings(dir), Settings{});
    EXPECT_EQ(load_token(dir), std::nullopt);
    ASSERT_TRUE(save_settings(dir, Settings{}));
    ASSERT_TRUE(save_token(dir, TokenSet{"a", "r", 1}));

    // The mask drops the file type and leaves the permission bits. If stat fails, the zeroed
    // structure gives 0, which matches none of the expected modes.
    auto mode = [](const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 0777;
    };
    // The owner-only mode applies to each folder the save had to create, not just the innermost.
    EXPECT_EQ(mode(root.path() / "a"), 0700u);
    EXPECT_EQ(mode(dir), 0700u);
    EXPECT_EQ(mode(dir / "settings.json"), 0600u);
    EXPECT_EQ(mode(dir / "token.json"), 0600u);

    // A folder that already exists keeps its rights.
    std::filesystem::permissions(dir, std::filesystem::perms(0755));
    ASSERT_TRUE(save_settings(dir, Settings{}));
    // Only new folders get 0700; the second save must not narrow the 0755 set just above.
    EXPECT_EQ(mode(dir), 0755u);
}

// When the config folder could not be determined, the error travels inside the ConfigDir value.
// Loads treat it like a missing file, while a save returns the error so that the caller can tell
// that nothing was stored.
TEST(SettingsFiles, UndeterminedFolderLoadsDefaultsAndFailsSaves) {
    const base::ConfigDir none = fail(base::Error("app config dir", base::Error("no home folder found for the current user")));
    EXPECT_EQ(load_settings(none), Settings{});
    EXPECT_EQ(load_token(none), std::nullopt);
    // There is no result to compare; the call only has to return without a folder to work in.
    delete_token(none);
    auto st = save_settings(none, Settings{});
    ASSERT_FALSE(st);
    // The chain lists the outer error first, then its cause, joined by a colon and a blank.
    EXPECT_EQ(st.error().chain(), "app config dir: no home folder found for the current user");
    EXPECT_FALSE(settings_path(none));
}

TEST(TokenFiles, DeleteRemovesTheFileAndIgnoresAMissingOne) {
    TempFolder dir;
    ASSERT_TRUE(save_token(dir.path(), TokenSet{"a", "r", 5}));
    EXPECT_EQ(load_token(dir.path()), (TokenSet{"a", "r", 5}));
    delete_token(dir.path());
    EXPECT_EQ(load_token(dir.path()), std::nullopt);
    // Neither the token nor a leftover from saving it may remain in the folder.
    EXPECT_TRUE(dir.names().empty());
    delete_token(dir.path());
}

// The first two fields are the text as typed, the rest what is derived from it after trimming.
// Here "builtin" is a placeholder that the loop replaces on both sides.
struct CredentialCase {
    const char* client_id;
    const char* client_secret;
    std::string effective_id;  // "builtin" = BUILTIN_CLIENT_ID
    const char* effective_secret;
    bool has_credentials;
};

// Unicode white space is trimmed at both ends but kept inside, as in the secret with an em space
// between s and x. An ID that is empty after trimming selects the built-in one, which needs no
// secret. Any other ID counts as credentials only with a secret that is not blank, so "123" with a
// lone em space has none.
TEST(Credentials, TrimmingAndTheBuiltInApplication) {
    const CredentialCase cases[] = {
        {"", "", "builtin", "", true},
        {" \t\n ", "", "builtin", "", true},
        {"\xE3\x80\x80\xC2\xA0", "  ", "builtin", "", true},  // ideographic space, no-break space
        {"123", "", "123", "", false},
        {"123", " \xE2\x80\x83 ", "123", "", false},  // em space only
        {"\xE2\x80\xA8 123\xC2\x85", " s\xE2\x80\x83x ", "123", "s\xE2\x80\x83x", true},
        {" 123 ", "secret", "123", "secret", true},
        {"builtin", "", "builtin", "", true},  // the built-in ID typed in needs no secret
        {"a\xE2\x80\x8B", "", "a\xE2\x80\x8B", "", false},  // zero-width space is not white space
    };
    for (const auto& c : cases) {
        Settings s;
        // Filling in the constant here keeps the table independent of the ID's actual value.
        s.client_id = std::string(c.client_id) == "builtin" ? std::string(BUILTIN_CLIENT_ID) : c.client_id;
        s.client_secret = c.client_secret;
        std::string expected_id = c.effective_id == "builtin" ? std::string(BUILTIN_CLIENT_ID) : c.effective_id;
        EXPECT_EQ(effective_client_id(s), expected_id) << c.client_id;
        EXPECT_EQ(effective_client_secret(s), c.effective_secret) << c.client_id;
        EXPECT_EQ(has_credentials(s), c.has_credentials) << c.client_id;
    }
    // The rows above compare the constant with itself and would not notice a character lost from
    // it.
    EXPECT_EQ(BUILTIN_CLIENT_ID.size(), 19u);
}

// The view limits opacity to 20 through 100, narrower than the 0 to 255 the reader accepts: 5 is
// shown as 20, 255 as 100, and 60 is unchanged.
TEST(SettingsViewTest, ClampedOpacityTokenPresenceAndKeyOrder) {
    TempFolder dir;
    const std::pair<std::uint8_t, std::uint8_t> opacities[] = {{0, 20}, {5, 20}, {20, 20}, {60, 60}, {100, 100}, {255, 100}};
    for (auto [stored, shown] : opacities) {
        Settings s;
        s.opacity = stored;
        // Converted to int for the message because a std::uint8_t would be printed as a character.
        EXPECT_EQ(settings_view(dir.path(), s).settings.opacity, shown) << int(stored);
    }

    Settings own;
    own.client_id = "123";
    // No token file exists yet in this folder.
    EXPECT_FALSE(settings_view(dir.path(), own).has_token);
    EXPECT_FALSE(settings_view(dir.path(), own).has_credentials);
    ASSERT_TRUE(save_token(dir.path(), TokenSet{"", "r", 0}));
    // An empty access token loads without error but does not count as having a token.
    EXPECT_FALSE(settings_view(dir.path(), own).has_token);
    ASSERT_TRUE(save_token(dir.path(), TokenSet{"a", "r", 0}));
    // The token's presence is looked up at each call, so this view sees the file just saved
    // although the settings are unchanged.
    SettingsView v = settings_view(dir.path(), own);
    EXPECT_TRUE(v.has_token);

    // The saved fields come first in file order, then the derived ones. An own ID without a secret
    // leaves has_credentials false while has_builtin_credentials stays true, so the two are
    // independent. Comparing the dumped text, not the parsed values, also fixes the order of the
    // keys.
    EXPECT_EQ(to_json(v).dump(),
              R"({"client_id":"123","client_secret":"","click_through":false,"pinned":false,"alignment":"left",)"
              R"("join_history_enabled":false,"launch_at_startup":true,"only_show_while_discord_running":true,)"
              R"("opacity":100,"keep_names_visible":false,"has_credentials":false,"has_builtin_credentials":true,)"
              R"("has_token":true,"redirect_uri":"http://localhost","rpc_origin":"https://localhost"})");
}

}  // namespace
}  // namespace parlo::storage
