#pragma once
// Reading the fields of Discord's objects that name someone or something: ids
// and names. An id is taken only when it is a Discord snowflake, as ids go
// into image addresses, commands and files; a name is cut to a bound, so that
// no row, notice or file grows with what the peer sent.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace parlo::discord::rpc {

// Discord's own names are at most 32 characters; anything longer than this
// is cut where it is read.
inline constexpr std::size_t max_name_characters = 256;

// A snowflake as Discord writes it: 1 to 20 ASCII digits.
bool is_snowflake(std::string_view text);

// What an id member of an object holds.
struct IdField {
    enum class Kind { missing, not_a_snowflake, snowflake } kind = Kind::missing;
    std::string id;  // set for a snowflake
};

// The member `key` of `object`: missing (absent or not a string), a string
// that is no snowflake, or a snowflake.
IdField id_member(const nlohmann::json& object, std::string_view key);

// The member `key` of `object` when it is a string, cut to
// max_name_characters (on a character's end, text/cut_text).
std::optional<std::string> name_member(const nlohmann::json& object, std::string_view key);

}  // namespace parlo::discord::rpc
