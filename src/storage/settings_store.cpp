/*
 * Converts the settings and the token to and from JSON, loads and saves them in the configuration
 * folder, and derives the credentials and the page view. Saving passes the to_json record to
 * save_json_file with that file's rules; loading runs load_json_file, then settings_from_json or
 * token_from_json. The parse functions use the same two converters, so the test of whether a file
 * is usable follows the same field rules as a load. Nothing is cached between calls.
 */
#include "storage/settings_store.hpp"

#include "base/utf8.hpp"
#include "storage/json_file.hpp"

#include <algorithm>
#include <array>

namespace parlo::storage {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view settings_file = "settings.json";
constexpr std::string_view token_file = "token.json";

// Declared ahead because the rules below need them, while their bodies depend on parse_settings
// and parse_token further down. The unnamed namespace reopened there is the same one, so these are
// the same functions.
bool settings_usable(std::string_view text);
bool token_usable(std::string_view text);
const JsonFileRules settings_rules{settings_file, settings_usable, "parlo_lib"};
const JsonFileRules token_rules{token_file, token_usable, "parlo_lib"};

// A failed folder lookup is passed on as this call's own error, and no path is built.
base::Result<std::filesystem::path> file_in(const base::ConfigDir& dir, std::string_view name) {
    if (!dir) return fail(dir.error());
    return *dir / name;
}

}  // namespace

std::string_view alignment_name(Alignment a) { return a == Alignment::Right ? "right" : "left"; }

std::optional<Alignment> parse_alignment(std::string_view text) {
    if (text == "left") return Alignment::Left;
    if (text == "right") return Alignment::Right;
    return std::nullopt;
}

// --- formats ------------------------------------------------------------------

ordered_json to_json(const Settings& s) {
    // The keys must match the rows in settings_from_json, or a saved value would not be found on
    // the next load. The alignment goes out as the word that parse_alignment accepts.
    return ordered_json{
        {"client_id", s.client_id},
        {"client_secret", s.client_secret},
        {"click_through", s.click_through},
        {"pinned", s.pinned},
        {"alignment", alignment_name(s.alignment)},
        {"join_history_enabled", s.join_history_enabled},
        {"launch_at_startup", s.launch_at_startup},
        {"only_show_while_discord_running", s.only_show_while_discord_running},
        {"opacity", s.opacity},
        {"keep_names_visible", s.keep_names_visible},
    };
}

ordered_json to_json(const TokenSet& t) {
    return ordered_json{
        {"access_token", t.access_token},
        {"refresh_token", t.refresh_token},
        {"expires_at", t.expires_at},
    };
}

ordered_json to_json(const SettingsView& v) {
    // Starting from the settings record means a key added there shows up in the view too. The five
    // keys below are appended after it and are not written to settings.json.
    ordered_json out = to_json(v.settings);
    out["has_credentials"] = v.has_credentials;
    out["has_builtin_credentials"] = v.has_builtin_credentials;
    out["has_token"] = v.has_token;
    out["redirect_uri"] = v.redirect_uri;
    out["rpc_origin"] = v.rpc_origin;
    return out;
}

// Built from the same to_json records that the save functions hand on.
base::Result<std::string> settings_file_text(const Settings& s) { return pretty_json_text(to_json(s)); }
base::Result<std::string> token_file_text(const TokenSet& t) { return pretty_json_text(to_json(t)); }

namespace {

std::optional<Settings> settings_from_json(const json& value) {
    // Starts with the defaults, and the rows store straight into s, so a field that is not stored
    // keeps its default. A new setting needs a row here, a larger array size and a key in to_json
    // to survive a save and a load.
    Settings s;
    const std::array<FieldRule, 10> fields{{
        {"client_id", false, store_string(s.client_id)},
        {"client_secret", false, store_string(s.client_secret)},
        {"click_through", false, store_bool(s.click_through)},
        {"pinned", false, store_bool(s.pinned)},
        {"alignment", false, store_parsed(s.alignment, parse_alignment)},
        {"join_history_enabled", false, store_bool(s.join_history_enabled)},
        {"launch_at_startup", false, store_bool(s.launch_at_startup)},
        {"only_show_while_discord_running", false, store_bool(s.only_show_while_discord_running)},
        {"opacity", false, store_unsigned(s.opacity)},
        {"keep_names_visible", false, store_bool(s.keep_names_visible)},
    }};
    // Fields filled before a failure are dropped with s, so the caller gets a whole record or
    // none.
    if (!read_record(value, fields, /*accept_array_form=*/true)) return std::nullopt;
    return s;
}

std::optional<TokenSet> token_from_json(const json& value) {
    // expires_at stays 0, meaning unknown, when no value is stored for it.
    TokenSet t;
    const std::array<FieldRule, 3> fields{{
        {"access_token", true, store_string(t.access_token)},
        {"refresh_token", true, store_string(t.refresh_token)},
        {"expires_at", false, store_unsigned(t.expires_at)},
    }};
    if (!read_record(value, fields, /*accept_array_form=*/true)) return std::nullopt;
    return t;
}

}  // namespace

std::optional<Settings> parse_settings(std::string_view text) { return read_strict_json(text, settings_from_json); }

std::optional<TokenSet> parse_token(std::string_view text) { return read_strict_json(text, token_from_json); }

namespace {
bool settings_usable(std::string_view text) { return parse_settings(text).has_value(); }
bool token_usable(std::string_view text) { return parse_token(text).has_value(); }
}  // namespace

// --- files ----------------------------------------------------------------------

base::Result<std::filesystem::path> settings_path(const base::ConfigDir& dir) { return file_in(dir, settings_file); }
base::Result<std::filesystem::path> token_path(const base::ConfigDir& dir) { return file_in(dir, token_file); }

Settings load_settings(const base::ConfigDir& dir) {
    auto value = load_json_file(dir, settings_file);
    // Two failures end in the defaults: no JSON value could be loaded, or settings_from_json
    // refused the one that was.
    if (!value) return Settings{};
    return settings_from_json(*value).value_or(Settings{});
}

base::Status save_settings(const base::ConfigDir& dir, const Settings& settings) {
    return save_json_file(dir, settings_rules, to_json(settings));
}

std::optional<TokenSet> load_token(const base::ConfigDir& dir) {
    auto value = load_json_file(dir, token_file);
    if (!value) return std::nullopt;
    // An empty access token is not tested for here; settings_view does that itself.
    return token_from_json(*value);
}

base::Status save_token(const base::ConfigDir& dir, const TokenSet& token) {
    return save_json_file(dir, token_rules, to_json(token));
}

void delete_token(const base::ConfigDir& dir) {
    if (!dir) return;
    // A damaged file is kept aside rather than removed.
    if (!set_aside_if_damaged(*dir / token_file, token_usable, token_rules.log_target)) return;
    // This overload reports a failure through the code instead of throwing, and a missing file is
    // no error to it.
    std::error_code ignored;
    std::filesystem::remove(*dir / token_file, ignored);
}

// --- credentials and view ----------------------------------------------------------

std::string effective_client_id(const Settings& s) {
    // White space alone counts as no ID: a client_id of two spaces trims to nothing and gives
    // BUILTIN_CLIENT_ID. The result is copied because id only views the caller's string.
    std::string_view id = base::trim_unicode_whitespace(s.client_id);
    return std::string(id.empty() ? BUILTIN_CLIENT_ID : id);
}

std::string effective_client_secret(const Settings& s) { return std::string(base::trim_unicode_whitespace(s.client_secret)); }

bool has_credentials(const Settings& s) {
    std::string id = effective_client_id(s);
    // The emptiness test matters when BUILTIN_CLIENT_ID is itself empty: without it, a blank ID
    // would equal the built-in one and pass. A user who types the built-in ID by hand needs no
    // secret either.
    return !id.empty() && (!effective_client_secret(s).empty() || id == BUILTIN_CLIENT_ID);
}

SettingsView settings_view(const base::ConfigDir& dir, const Settings& s) {
    // redirect_uri and rpc_origin are not set below, so they keep the defaults of SettingsView.
    SettingsView v;
    v.settings = s;
    // Only the view's copy is clamped: a stored 5 is shown as 20 and a stored 255 as 100, while s
    // keeps its value.
    v.settings.opacity = std::clamp<std::uint8_t>(s.opacity, 20, 100);
    v.has_credentials = has_credentials(s);
    v.has_builtin_credentials = !BUILTIN_CLIENT_ID.empty();
    auto token = load_token(dir);
    // True means only that a non-empty access token was loaded; expires_at is not looked at, so an
    // expired one still counts.
    v.has_token = token && !token->access_token.empty();
    return v;
}

}  // namespace parlo::storage
