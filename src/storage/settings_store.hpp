#pragma once
// The user's settings (settings.json) and Discord's OAuth token (token.json),
// both in the configuration folder; the credential tests that decide whether
// a connection may be tried; and SettingsView, the settings as the windows see them.
//
// Reading is tolerant: a missing or unusable file means the defaults (or no
// token), silently. Writing replaces the file atomically, owner-only (the
// settings hold the client secret), and returns the failure to the caller; an
// unusable file found in the way is first kept aside as a ".damaged-" copy.
// The functions take no lock: settings writes are serialized by the caller's
// settings lock.
#include "base/config_dir.hpp"
#include "base/error.hpp"
#include "build_config.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace parlo::storage {

// The Discord application used when the user enters no client ID of their
// own; empty in a build without one.
inline const std::string_view BUILTIN_CLIENT_ID{build::builtin_client_id};

enum class Alignment { Left, Right };

// "left" or "right".
std::string_view alignment_name(Alignment a);
// Exactly "left" or "right" (lower case); anything else is none.
std::optional<Alignment> parse_alignment(std::string_view text);

// The persisted settings, fields in file order.
struct Settings {
    std::string client_id;      // empty = the built-in application
    std::string client_secret;  // of the user's own application
    bool click_through = false;
    bool pinned = false;
    Alignment alignment = Alignment::Left;
    bool join_history_enabled = false;
    bool launch_at_startup = true;
    bool only_show_while_discord_running = true;
    std::uint8_t opacity = 100;  // percent; the file may hold any 0..255, commands store 20..100
    bool keep_names_visible = false;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The persisted OAuth token.
struct TokenSet {
    std::string access_token;
    std::string refresh_token;
    std::uint64_t expires_at = 0;  // Unix seconds; 0 = unknown

    friend bool operator==(const TokenSet&, const TokenSet&) = default;
};

// The settings as the windows see them (command results, settings-changed).
struct SettingsView {
    Settings settings;  // as stored, except opacity clamped to 20..100
    bool has_credentials = false;
    bool has_builtin_credentials = true;
    bool has_token = false;
    std::string redirect_uri = "http://localhost";
    std::string rpc_origin = "https://localhost";

    friend bool operator==(const SettingsView&, const SettingsView&) = default;
};

// --- files in the configuration folder ---------------------------------------

// `dir` / "settings.json" and `dir` / "token.json"; fail as the folder did.
base::Result<std::filesystem::path> settings_path(const base::ConfigDir& dir);
base::Result<std::filesystem::path> token_path(const base::ConfigDir& dir);

// Never fails: any problem gives the defaults. Opacity is not clamped here.
Settings load_settings(const base::ConfigDir& dir);
// Creates the folder when missing and replaces settings.json whole.
base::Status save_settings(const base::ConfigDir& dir, const Settings& settings);

// None on any problem, silently.
std::optional<TokenSet> load_token(const base::ConfigDir& dir);
// Creates the folder when missing and replaces token.json whole.
base::Status save_token(const base::ConfigDir& dir, const TokenSet& token);
// Removes token.json (an unusable one is kept aside instead); a missing file
// or any failure is ignored.
void delete_token(const base::ConfigDir& dir);

// --- credentials and the windows' view --------------------------------------------

// client_id without leading and trailing Unicode white space; when that is
// empty, BUILTIN_CLIENT_ID.
std::string effective_client_id(const Settings& s);
// client_secret without leading and trailing Unicode white space.
std::string effective_client_secret(const Settings& s);
// A client ID, and either a secret or the built-in application (which needs none).
bool has_credentials(const Settings& s);

// The view of `s`; has_token reads token.json each time.
SettingsView settings_view(const base::ConfigDir& dir, const Settings& s);

// --- the formats (pure) ----------------------------------------------------------

// The record as the windows and files see it, keys in record order.
nlohmann::ordered_json to_json(const Settings& s);
nlohmann::ordered_json to_json(const TokenSet& t);
nlohmann::ordered_json to_json(const SettingsView& v);

// File text: pretty-printed, two spaces, keys in record order, no final newline.
base::Result<std::string> settings_file_text(const Settings& s);
base::Result<std::string> token_file_text(const TokenSet& t);

// The reading rules: none when the text is unusable as a whole.
std::optional<Settings> parse_settings(std::string_view text);
std::optional<TokenSet> parse_token(std::string_view text);

}  // namespace parlo::storage
