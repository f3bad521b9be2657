#pragma once
// The program's JSON files. Reading is strict: valid UTF-8, exactly one JSON
// value with only white space around it, no key given twice in any object, and
// records whose fields have exactly their JSON type; whoever reads a file turns
// a failure into defaults or nothing. Writing is pretty-printed: two spaces of
// indentation, ": " between key and value, no newline at the end.
#include "base/atomic_file.hpp"
#include "base/config_dir.hpp"
#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace parlo::storage {

// How deep JSON from outside (Discord, the token endpoints, files, the windows)
// may nest arrays and objects. Their real messages are a few levels deep;
// a bound keeps every later copy or walk of a value off the end of the stack.
inline constexpr int max_json_depth = 32;

// The one JSON value of `text`, nested at most `max_json_depth` deep. The
// error says what is wrong and at which byte, and never quotes the text: it
// may hold a token.
base::Result<nlohmann::json> parse_json(std::string_view text);

// The one JSON value of `text`, or none when the text breaks any rule above
// or nests deeper than `max_json_depth` (a byte-order mark counts as something
// other than white space).
std::optional<nlohmann::json> parse_strict_json(std::string_view text);

// Reads `text` strictly (see parse_strict_json) as one JSON array, handing
// each element to `take` as soon as it is complete, then dropping it: the
// array is never held whole. False when the text breaks a rule or is no
// array, or as soon as `take` refuses an element (reading stops there).
bool read_strict_json_array(std::string_view text, const std::function<bool(nlohmann::json&& element)>& take);

// What `read` makes of the one JSON value of `text`, strictly read (see
// parse_strict_json); none when the text or `read` fails.
template <class Read>
auto read_strict_json(std::string_view text, Read read) -> decltype(read(std::declval<const nlohmann::json&>())) {
    auto value = parse_strict_json(text);
    if (!value) return std::nullopt;
    return read(*value);
}

// The member `key` of `object`; null when `object` is not an object or has no
// such member.
const nlohmann::json* json_member(const nlohmann::json& object, std::string_view key);
// The same when the member is a string; null otherwise.
const std::string* json_string_member(const nlohmann::json& object, std::string_view key);

// Field readers: the value when it has exactly the JSON type, else none.
std::optional<std::string> json_string(const nlohmann::json& v);
std::optional<bool> json_bool(const nlohmann::json& v);
// A non-negative whole number written without fraction or exponent, at most `max`.
std::optional<std::uint64_t> json_unsigned(const nlohmann::json& v, std::uint64_t max = UINT64_MAX);

// Field stores for read_record: each stores a value of exactly its JSON type
// into `out` and says whether it did. `store_optional_string` takes null as
// none; `store_unsigned` takes a whole number up to `max`; `store_parsed`
// takes the text that `parse` turns into a value.
std::function<bool(const nlohmann::json&)> store_string(std::string& out);
std::function<bool(const nlohmann::json&)> store_optional_string(std::optional<std::string>& out);
std::function<bool(const nlohmann::json&)> store_bool(bool& out);

template <class Number>
std::function<bool(const nlohmann::json&)> store_unsigned(Number& out,
                                                          std::uint64_t max = std::numeric_limits<Number>::max()) {
    return [&out, max](const nlohmann::json& v) {
        auto n = json_unsigned(v, max);
        if (n) out = static_cast<Number>(*n);
        return n.has_value();
    };
}

template <class Value, class Parse>
std::function<bool(const nlohmann::json&)> store_parsed(Value& out, Parse parse) {
    return [&out, parse](const nlohmann::json& v) {
        auto text = json_string(v);
        std::optional<Value> parsed = text ? parse(*text) : std::nullopt;
        if (parsed) out = *parsed;
        return parsed.has_value();
    };
}

// One field of a record: its key, whether it must be present, and how to store
// a value (false = unusable value).
struct FieldRule {
    std::string_view key;
    bool required = false;
    std::function<bool(const nlohmann::json&)> read;
};

// Reads a record given as an object (fields by key, other keys ignored, missing
// optional fields untouched) or, with `accept_array_form`, as an array of the
// values in field order whose missing trailing values stay untouched. False
// when the value is neither, a value is unusable, a required field is missing,
// or the array holds more values than there are fields.
bool read_record(const nlohmann::json& value, std::span<const FieldRule> fields, bool accept_array_form);

// The largest settings, token, placement or view-options file read; larger
// ones are refused unread (the program writes well under a kilobyte).
inline constexpr std::uintmax_t max_file_bytes = 1 << 20;

// The text of `name` in the configuration folder when it is one of the
// user's files (base/user_file.hpp) of at most `max_bytes`. None when there
// is no such file; anything else that is refused (a named pipe, a folder,
// another user's file, a link elsewhere, a file too large) is logged as a
// warning under `log_target`, "<name> is not used: <reason>", and left as it is.
std::optional<std::string> read_config_file(const std::filesystem::path& dir, std::string_view name,
                                            std::uintmax_t max_bytes, const char* log_target);

// Whether a file's text is usable by its reader.
using UsableText = bool (*)(std::string_view text);

// How many of the copies set aside for one file are kept: the newest ones.
inline constexpr std::size_t kept_damaged_copies = 3;

// Run before `file` is written over or removed. Fails, touching nothing,
// when its folder is not private (base::check_private_folder). When something
// is there that its reader could not use — refused by read_user_file (a named
// pipe, a folder, another user's file, a file with other names, a link that
// does not lead to a file of the user's, larger than `max_bytes`),
// unreadable, or text that `usable` refuses — the entry itself is moved aside
// to "<name>.damaged-<UTC time>" in its own folder (a link stays a link; its
// target is never touched) and a warning under `log_target` names the copy;
// of those copies only the newest `kept_damaged_copies` stay (a folder set
// aside is always kept), so no run of saves fills the disk. Nothing happens
// for a missing or usable file. Fails when the entry cannot be moved: the
// caller must then leave it as it is.
base::Status set_aside_if_damaged(const std::filesystem::path& file, UsableText usable, const char* log_target,
                            std::uintmax_t max_bytes = max_file_bytes);

// The file text of `value`; fails only on text that is not valid UTF-8.
base::Result<std::string> pretty_json_text(const nlohmann::ordered_json& value);

// `name` in the configuration folder, strictly read (see read_config_file);
// none on any problem (no folder, no file, refused, unusable text).
std::optional<nlohmann::json> load_json_file(const base::ConfigDir& dir, std::string_view name,
                                             std::uintmax_t max_bytes = max_file_bytes,
                                             const char* log_target = "parlo_lib");

// How one of the program's files is written: owner-only, and an unusable
// file found in its place is set aside first (see set_aside_if_damaged).
struct JsonFileRules {
    std::string_view name;
    UsableText usable;
    const char* log_target;
    std::uintmax_t max_bytes = max_file_bytes;
};

// Creates the configuration folder when missing, sets a damaged file aside,
// then replaces the file with `text`, owner-only (through a symbolic link
// that leads to a file of the user's: that file is replaced in its place).
// Fails with the folder's, the set-aside's or the file system's error, and
// before anything is touched when `text` is larger than its reader takes
// (`rules.max_bytes`): the file that is there stays as it is.
base::Status save_file_text(const base::ConfigDir& dir, const JsonFileRules& rules, std::string_view text);

// The same with the file text of `value`; the serializer's error too.
base::Status save_json_file(const base::ConfigDir& dir, const JsonFileRules& rules, const nlohmann::ordered_json& value);

}  // namespace parlo::storage
