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
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace parlo {

// The one JSON value of `text`, or none when the text breaks any rule above
// (a byte-order mark counts as something other than white space).
std::optional<nlohmann::json> parse_strict_json(std::string_view text);

// Field readers: the value when it has exactly the JSON type, else none.
std::optional<std::string> json_string(const nlohmann::json& v);
std::optional<bool> json_bool(const nlohmann::json& v);
// A non-negative whole number written without fraction or exponent, at most `max`.
std::optional<std::uint64_t> json_unsigned(const nlohmann::json& v, std::uint64_t max = UINT64_MAX);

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

// The file text of `value`; fails only on text that is not valid UTF-8.
Result<std::string> pretty_json_text(const nlohmann::ordered_json& value);

// `name` in the configuration folder, strictly read; none on any problem
// (no folder, no file, unreadable, unusable text).
std::optional<nlohmann::json> load_json_file(const ConfigDir& dir, std::string_view name);

// Creates the configuration folder when missing, then replaces `name` in it
// with the file text of `value`. Fails with the folder's, the serializer's or
// the file system's error.
Status save_json_file(const ConfigDir& dir, std::string_view name, const nlohmann::ordered_json& value,
                      FileAccess access = FileAccess::Shared);

}  // namespace parlo
