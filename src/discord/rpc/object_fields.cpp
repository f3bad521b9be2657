/*
 * Reads ids and names from parsed JSON; a null from json_string_member becomes an empty result,
 * not an error.
 */
#include "discord/rpc/object_fields.hpp"

#include <algorithm>

#include "storage/json_file.hpp"
#include "text/cut_text.hpp"

namespace parlo::discord::rpc {

bool is_snowflake(std::string_view text) {
    // The length limit does not bound the value: 99999999999999999999 passes yet exceeds 64 bits.
    return !text.empty() && text.size() <= 20 &&
           std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

IdField id_member(const nlohmann::json& object, std::string_view key) {
    const std::string* s = storage::json_string_member(object, key);
    if (s == nullptr) return {};
    // The rejected text is not handed back, only the kind.
    if (!is_snowflake(*s)) return {IdField::Kind::not_a_snowflake, {}};
    return {IdField::Kind::snowflake, *s};
}

std::optional<std::string> name_member(const nlohmann::json& object, std::string_view key) {
    const std::string* s = storage::json_string_member(object, key);
    if (s == nullptr) return std::nullopt;
    return std::string(text::cut_text(*s, max_name_characters));
}

}  // namespace parlo::discord::rpc
