#pragma once
// What every command accepts. A call is checked against this table before
// any command code runs: an unknown name, a missing argument or one of the
// wrong JSON type is refused with an error text and changes nothing.
#include <nlohmann/json.hpp>

#include <string_view>

#include "base/error.hpp"

namespace parlo::commands {

enum class ArgType {
    Boolean,
    Text,
    Number,      // any JSON number (finiteness is the command's own check)
    UnsignedByte,  // an integer 0..255
    Object,      // a JSON object (its members are the command's own check)
};

struct ArgSpec {
    std::string_view key;
    ArgType type;
};

// The named arguments of a command or window operation; false when the name
// is not one the pages may call.
bool known_command(std::string_view command);

// Checks the arguments object of a call. Keys that the command does not take
// are ignored.
Status check_arguments(std::string_view command, const nlohmann::json& args);

}  // namespace parlo::commands
