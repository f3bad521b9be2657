#include "storage/json_file.hpp"

#include "base/ids_and_time.hpp"
#include "base/user_file.hpp"
#include "base/utf8.hpp"
#include "logging/log.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

namespace parlo::storage {

using nlohmann::json;

namespace {

struct TooDeep {};
struct Refused {};
using TakeElement = std::function<bool(json&& element)>;

// Builds the value from the library's parse events, as its own plain parser
// does (its callback parser rescans the enclosing array after every object,
// which makes an array of n objects cost n² steps), throwing TooDeep as soon
// as a value opens deeper than the bound, before anything deeper is built.
// A key given twice keeps its later value; when asked to, the builder notes
// such a key in `duplicated`.
//
// With a `take`, the value must be an array, and each of its elements is
// handed over as soon as it is complete and dropped from the array, so a long
// array is never held whole; an element that `take` refuses (or that repeats
// a key) stops the parse with Refused.
class BoundedBuilder {
public:
    BoundedBuilder(json& result, bool watch_keys, const TakeElement* take = nullptr)
        : result_(result), watch_keys_(watch_keys), take_(take) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(json::number_integer_t v) { return put(v); }
    bool number_unsigned(json::number_unsigned_t v) { return put(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(v); }
    bool string(json::string_t& v) { return put(std::move(v)); }
    bool binary(json::binary_t& v) { return put(json(std::move(v))); }

    bool start_object(std::size_t) {
        open();
        if (watch_keys_) keys_.emplace_back();
        open_values_.push_back(place(json::object()));
        return true;
    }
    bool key(json::string_t& k) {
        if (watch_keys_ && !keys_.empty() && !keys_.back().insert(k).second) duplicated = true;
        member_ = &(*open_values_.back())[k];
        return true;
    }
    bool end_object() {
        --depth_;
        if (watch_keys_ && !keys_.empty()) keys_.pop_back();
        open_values_.pop_back();
        hand_over_element();
        return true;
    }
    bool start_array(std::size_t) {
        open();
        open_values_.push_back(place(json::array()));
        return true;
    }
    bool end_array() {
        --depth_;
        open_values_.pop_back();
        hand_over_element();
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;  // as it is: a parse_error keeps its byte
    }

    bool duplicated = false;

private:
    void open() {
        // The depth counts open containers: 32 nested arrays pass, and the opening of a 33rd
        // throws.
        if (depth_ >= max_json_depth) throw TooDeep{};
        ++depth_;
    }

    // Stores `value` where the next value goes: the whole result, the end of
    // the open array, or the member whose key came last.
    json* place(json value) {
        if (open_values_.empty()) {
            if (take_ != nullptr && !value.is_array()) throw Refused{};
            result_ = std::move(value);
            return &result_;
        }
        json& open_value = *open_values_.back();
        if (open_value.is_array()) {
            open_value.push_back(std::move(value));
            return &open_value.back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool put(json value) {
        place(std::move(value));
        hand_over_element();
        return true;
    }

    // When the value just completed is an element of the outermost array
    // and elements are taken one by one: hands it over and drops it.
    void hand_over_element() {
        if (take_ == nullptr || open_values_.size() != 1 || result_.empty()) return;
        if (duplicated || !(*take_)(std::move(result_.back()))) throw Refused{};
        result_.erase(result_.size() - 1);
    }

    json& result_;
    bool watch_keys_;
    const TakeElement* take_;
    int depth_ = 0;
    std::vector<json*> open_values_;  // the arrays and objects not yet closed, innermost last
    json* member_ = nullptr;
    // One set for each open object, used only when keys are watched; the same key in an outer and
    // an inner object is no repeat.
    std::vector<std::set<std::string>> keys_;
};

// The one value of `text`; throws TooDeep or the library's exceptions. With
// `duplicated`, also says whether some object repeats a key.
json parse_bounded(std::string_view text, bool* duplicated = nullptr) {
    json result;
    BoundedBuilder builder(result, /*watch_keys=*/duplicated != nullptr);
    // The result can be ignored because the builder's handlers return true or throw. Getting past
    // this line means the whole text was one value, as the library's strict mode refuses anything
    // after it.
    json::sax_parse(text.begin(), text.end(), &builder);
    if (duplicated != nullptr) *duplicated = builder.duplicated;
    return result;
}

}  // namespace

base::Result<json> parse_json(std::string_view text) {
    try {
        return parse_bounded(text);
    } catch (const TooDeep&) {
        return base::fail("not usable JSON: nested deeper than " + std::to_string(max_json_depth) + " levels");
    } catch (const json::parse_error& e) {
        // e.what() quotes the bytes last read; only the position is kept.
        return base::fail("not valid JSON (at byte " + std::to_string(e.byte) + ")");
    } catch (const json::exception&) {
        // Comes after the parse_error handler because this is its base class. It takes what
        // remains, such as the out_of_range error for a number like 1e999.
        return base::fail("not valid JSON");
    }
}

bool read_strict_json_array(std::string_view text, const std::function<bool(json&& element)>& take) {
    if (!base::is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF")) return false;
    json result;
    BoundedBuilder builder(result, /*watch_keys=*/true, &take);
    try {
        json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const TooDeep&) {
        return false;
    } catch (const Refused&) {
        return false;
    } catch (const json::exception&) {
        return false;
    }
    return result.is_array();
}

std::optional<json> parse_strict_json(std::string_view text) {
    if (!base::is_valid_utf8(text)) return std::nullopt;
    // The library skips a byte-order mark silently, so it has to be refused here.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    bool duplicated = false;
    try {
        json value = parse_bounded(text, &duplicated);
        if (duplicated) return std::nullopt;
        return value;
    } catch (const TooDeep&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// The pointer leads into `object`: it must not be used after that value is changed or destroyed,
// so don't pass a temporary.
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
    // The parser marks 5 as unsigned, -5 as signed and 5.0 or 5e0 as floating, so only the first
    // passes. A value built in code from a signed int is refused too.
    if (!v.is_number_unsigned()) return std::nullopt;
    auto n = v.get<std::uint64_t>();
    if (n > max) return std::nullopt;
    return n;
}

// The returned function keeps a reference to `out`, which must outlive it. A value of the wrong
// type leaves `out` as it was.
std::function<bool(const json&)> store_string(std::string& out) {
    return [&out](const json& v) {
        auto s = json_string(v);
        if (s) out = std::move(*s);
        return s.has_value();
    };
}

std::function<bool(const json&)> store_optional_string(std::optional<std::string>& out) {
    return [&out](const json& v) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        // Unlike store_string, a value of the wrong type clears `out` before false is returned.
        out = json_string(v);
        return out.has_value();
    };
}

std::function<bool(const json&)> store_bool(bool& out) {
    return [&out](const json& v) {
        auto b = json_bool(v);
        if (b) out = *b;
        return b.has_value();
    };
}

// Fields are stored one by one, so a false result can leave some of them already changed; the
// caller should discard the record then.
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
        // Goes over the rules, not the values, so that missing trailing fields are checked as
        // well. With 6 rules and 4 values, the first 4 are read and the last 2 must be optional.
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

base::Result<std::string> pretty_json_text(const nlohmann::ordered_json& value) {
    try {
        return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return base::fail(e.what());
    }
}

std::optional<std::string> read_config_file(const std::filesystem::path& dir, std::string_view name,
                                            std::uintmax_t max_bytes, const char* log_target) {
    base::UserFileText found = base::read_user_file(dir / name, max_bytes);
    if (found.refusal == base::FileRefusal::none) return std::move(found.text);
    // A missing file is an ordinary case and gives none without a warning.
    if (found.refusal != base::FileRefusal::missing)
        PARLO_WARN(log_target, std::string(name) + " is not used: " + refusal_text(found.refusal, found.is_link, max_bytes));
    return std::nullopt;
}

std::optional<json> load_json_file(const base::ConfigDir& dir, std::string_view name, std::uintmax_t max_bytes,
                                   const char* log_target) {
    if (!dir) return std::nullopt;
    auto text = read_config_file(*dir, name, max_bytes, log_target);
    if (!text) return std::nullopt;
    // Unusable text gives none with no log line; the warning about it comes from
    // set_aside_if_damaged when the file is next saved.
    return parse_strict_json(*text);
}

namespace {

// The copies set aside for `file` beyond the newest kept_damaged_copies are
// removed (a link among them is removed itself; folders are left alone).
void remove_old_damaged_copies(const std::filesystem::path& file, const char* log_target) {
    struct Copy {
        std::string stamp;
        unsigned long number = 1;  // the "-2", "-3" ... of copies made within one millisecond
        std::filesystem::path path;
    };
    const std::string prefix = file.filename().string() + ".damaged-";
    std::vector<Copy> copies;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || std::filesystem::is_directory(it->symlink_status(ec))) continue;
        const std::string rest = name.substr(prefix.size());
        const std::size_t z = rest.find('Z');
        Copy copy{rest.substr(0, z == std::string::npos ? rest.size() : z + 1), 1, it->path()};
        if (z != std::string::npos && z + 2 < rest.size() && rest[z + 1] == '-')
            copy.number = std::strtoul(rest.c_str() + z + 2, nullptr, 10);
        copies.push_back(std::move(copy));
    }
    if (copies.size() <= kept_damaged_copies) return;
    std::ranges::sort(copies, {}, [](const Copy& c) { return std::tie(c.stamp, c.number); });
    for (std::size_t i = 0; i + kept_damaged_copies < copies.size(); ++i) {
        if (!std::filesystem::remove(copies[i].path, ec)) continue;
        PARLO_INFO(log_target, "removed " + copies[i].path.string() + ": only the " +
                                   std::to_string(kept_damaged_copies) + " newest copies of " + file.filename().string() +
                                   " are kept");
    }
}

}  // namespace

base::Status set_aside_if_damaged(const std::filesystem::path& file, UsableText usable, const char* log_target,
                            std::uintmax_t max_bytes) {
    if (base::Status st = base::check_private_folder(file.parent_path()); !st) return st;
    const base::UserFileText found = base::read_user_file(file, max_bytes);
    if (found.refusal == base::FileRefusal::missing) return {};
    if (found.refusal == base::FileRefusal::none && usable(found.text)) return {};
    std::error_code ec;

    // The time in the name, with "-" for ":" (not allowed in Windows names).
    std::string stamp = logging::format_timestamp(base::unix_now_ms());
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    std::filesystem::path aside = file;
    aside += ".damaged-" + stamp;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n) {
        aside = file;
        aside += ".damaged-" + stamp + "-" + std::to_string(n);
    }
    std::filesystem::rename(file, aside, ec);
    if (ec == std::errc::no_such_file_or_directory) return {};
    if (ec) return base::fail(base::os_error(ec.value()).context("could not keep the damaged " + file.filename().string()));
    base::keep_owner_only(aside);  // a link or another user's file is left as it is
    PARLO_WARN(log_target, file.filename().string() + " was unusable and is replaced; the old file is kept as " +
                               aside.string());
    remove_old_damaged_copies(file, log_target);
    return {};
}

base::Status save_file_text(const base::ConfigDir& dir, const JsonFileRules& rules, std::string_view text) {
    if (!dir) return fail(dir.error());
    if (text.size() > rules.max_bytes)
        return base::fail(std::string(rules.name) + " would be " + std::to_string(text.size()) +
                          " bytes long, more than the " + std::to_string(rules.max_bytes) +
                          " it may hold; the file is left as it was");
    if (base::Status st = base::create_folders(*dir); !st) return st;
    const std::filesystem::path file = *dir / rules.name;
    if (base::Status st = set_aside_if_damaged(file, rules.usable, rules.log_target, rules.max_bytes); !st) return st;
    return replace_file_atomically(file, text, base::FileAccess::OwnerOnly);
}

base::Status save_json_file(const base::ConfigDir& dir, const JsonFileRules& rules, const nlohmann::ordered_json& value) {
    // Serialized first, so a value that cannot be written leaves the folder and the existing file
    // untouched.
    auto text = pretty_json_text(value);
    if (!text) return fail(std::move(text.error()));
    return save_file_text(dir, rules, *text);
}

}  // namespace parlo::storage
