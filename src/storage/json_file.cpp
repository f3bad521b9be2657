#include "storage/json_file.hpp"

#include "base/utf8.hpp"

#include <set>
#include <vector>

namespace parlo {

using nlohmann::json;

std::optional<json> parse_strict_json(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    std::vector<std::set<std::string>> open_objects;
    bool duplicated = false;
    auto watch_keys = [&](int, json::parse_event_t event, json& parsed) {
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
    json value = json::parse(text.begin(), text.end(), watch_keys, /*allow_exceptions=*/false);
    if (value.is_discarded() || duplicated) return std::nullopt;
    return value;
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

Status save_json_file(const ConfigDir& dir, std::string_view name, const nlohmann::ordered_json& value,
                      FileAccess access) {
    if (!dir) return fail(dir.error());
    if (Status st = create_folders(*dir); !st) return st;
    auto text = pretty_json_text(value);
    if (!text) return fail(std::move(text.error()));
    return replace_file_atomically(*dir / name, *text, access);
}

}  // namespace parlo
