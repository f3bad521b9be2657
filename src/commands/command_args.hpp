#pragma once
// What a window may call: each name with the arguments it takes and how it
// runs, listed once (`Commands::table`, in command_table.cpp). A call is
// checked against its entry before any command code runs: an unknown name, a
// missing argument or one of the wrong JSON type is refused with an error text
// and changes nothing.
#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace parlo::commands {

class Commands;

// Answers one call: the JSON text of the result, or the error whose plain
// text the window shows.
using Reply = std::function<void(base::Result<std::string>)>;

enum class ArgType {
    Boolean,
    Text,
    Number,      // any JSON number (finiteness is the command's own check)
    UnsignedByte,  // an integer 0..255
    Object,      // a JSON object (its members are the command's own check)
};

struct ArgSpec {
    std::string_view key;  // empty: no argument in this place
    ArgType type = ArgType::Boolean;
};

struct CommandEntry {
    std::string_view name;
    std::array<ArgSpec, 2> args{};
    // Runs at once and gives the result; or
    base::Result<nlohmann::ordered_json> (*run)(Commands&, const nlohmann::json& args) = nullptr;
    // answers later, through the reply.
    void (*start)(Commands&, const nlohmann::json& args, Reply reply) = nullptr;
};

// The entry of a name the windows may call; null for any other name.
const CommandEntry* find_command(std::string_view name);

// Checks a call: the name against the table and the arguments object against
// its entry, which it gives (never null) when both pass. Keys that the
// command does not take are ignored.
base::Result<const CommandEntry*> check_arguments(std::string_view command, const nlohmann::json& args);

}  // namespace parlo::commands
