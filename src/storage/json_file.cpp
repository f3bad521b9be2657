#include "storage/json_file.hpp"

#include "base/ids_and_time.hpp"
#include "base/utf8.hpp"
#include "logging/log.hpp"

#include <algorithm>

#include <set>
#include <vector>

namespace parlo {

using nlohmann::json;

namespace {

struct TooDeep {};

// Parses `text`, throwing TooDeep as soon as a value opens deeper than the
// bound (before anything deeper is built), and calling `watch` for every
// other parse event.
template <class Watch>
json parse_bounded(std::string_view text, Watch&& watch) {
    auto check = [&](int depth, json::parse_event_t event, json& parsed) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= max_json_depth)
            throw TooDeep{};
        return watch(event, parsed);
    };
    return json::parse(text.begin(), text.end(), check);
}

}  // namespace

Result<json> parse_json(std::string_view text) {
    try {
        return parse_bounded(text, [](json::parse_event_t, json&) { return true; });
    } catch (const TooDeep&) {
        return fail("not usable JSON: nested deeper than " + std::to_string(max_json_depth) + " levels");
    } catch (const json::parse_error& e) {
        // e.what() quotes the bytes last read; only the position is kept.
        return fail("not valid JSON (at byte " + std::to_string(e.byte) + ")");
    } catch (const json::exception&) {
        return fail("not valid JSON");
    }
}

std::optional<json> parse_strict_json(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    std::vector<std::set<std::string>> open_objects;
    bool duplicated = false;
    auto watch_keys = [&](json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: open_objects.emplace_back(); break;
            case json::parse_event_t::key:
                if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second)
                    duplicated = true;
                break;
            case json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            default: break;
        }
        return true;
    };
    try {
        json value = parse_bounded(text, watch_keys);
        if (duplicated) return std::nullopt;
        return value;
    } catch (const TooDeep&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

const json* json_member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string* json_string_member(const json& object, std::string_view key) {
    const json* v = json_member(object, key);
    return v != nullptr && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

std::optional<std::string> json_string(const json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<bool> json_bool(const json& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

std::optional<std::uint64_t> json_unsigned(const json& v, std::uint64_t max) {
    if (!v.is_number_unsigned()) return std::nullopt;
    auto n = v.get<std::uint64_t>();
    if (n > max) return std::nullopt;
    return n;
}

bool read_record(const json& value, std::span<const FieldRule> fields, bool accept_array_form) {
    if (value.is_object()) {
        for (const FieldRule& f : fields) {
            auto it = value.find(f.key);
            if (it == value.end()) {
                if (f.required) return false;
                continue;
            }
            if (!f.read(*it)) return false;
        }
        return true;
    }
    if (accept_array_form && value.is_array()) {
        if (value.size() > fields.size()) return false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i >= value.size()) {
                if (fields[i].required) return false;
                continue;
            }
            if (!fields[i].read(value[i])) return false;
        }
        return true;
    }
    return false;
}

Result<std::string> pretty_json_text(const nlohmann::ordered_json& value) {
    try {
        return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
}

std::optional<json> load_json_file(const ConfigDir& dir, std::string_view name) {
    if (!dir) return std::nullopt;
    auto text = read_whole_file(*dir / name);
    if (!text) return std::nullopt;
    return parse_strict_json(*text);
}

Status set_aside_if_damaged(const std::filesystem::path& link_or_file, UsableText usable, const char* log_target) {
    const std::filesystem::path file = resolve_links(link_or_file);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
    auto text = read_whole_file(file);
    if (text && usable(*text)) return {};

    // The time in the name, with "-" for ":" (not allowed in Windows names).
    std::string stamp = logging::format_timestamp(unix_now_ms());
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    std::filesystem::path aside = file;
    aside += ".damaged-" + stamp;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n) {
        aside = file;
        aside += ".damaged-" + stamp + "-" + std::to_string(n);
    }
    std::filesystem::rename(file, aside, ec);
    if (ec == std::errc::no_such_file_or_directory) return {};
    if (ec) return fail(os_error(ec.value()).context("could not keep the damaged " + file.filename().string()));
    keep_owner_only(aside);
    PARLO_WARN(log_target, file.filename().string() + " was unusable and is replaced; the old file is kept as " +
                               aside.string());
    return {};
}

Status save_file_text(const ConfigDir& dir, const JsonFileRules& rules, std::string_view text) {
    if (!dir) return fail(dir.error());
    if (Status st = create_folders(*dir); !st) return st;
    const std::filesystem::path file = *dir / rules.name;
    if (Status st = set_aside_if_damaged(file, rules.usable, rules.log_target); !st) return st;
    return replace_file_atomically(file, text, FileAccess::OwnerOnly);
}

Status save_json_file(const ConfigDir& dir, const JsonFileRules& rules, const nlohmann::ordered_json& value) {
    auto text = pretty_json_text(value);
    if (!text) return fail(std::move(text.error()));
    return save_file_text(dir, rules, *text);
}

}  // namespace parlo
