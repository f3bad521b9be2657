/*
 * Decides whether a page's call may reach its handler. The name is looked up first, then the
 * arguments must form a JSON object, and then the entry's slots are tested in order until one is
 * missing or mistyped, so a refusal names one key. The handlers in the table depend on this pass,
 * because they read their keys with calls that throw on a missing key or a wrong type.
 */
#include "commands/command_args.hpp"

#include <cstdint>
#include <string>

namespace parlo::commands {
namespace {

const char* type_name(ArgType type) {
    switch (type) {
        case ArgType::Boolean: return "a boolean";
        case ArgType::Text: return "a string";
        case ArgType::Number: return "a number";
        case ArgType::UnsignedByte: return "an integer from 0 to 255";
        case ArgType::Object: return "an object";
    }
    return "a value";
}

bool has_type(const nlohmann::json& value, ArgType type) {
    switch (type) {
        case ArgType::Boolean: return value.is_boolean();
        case ArgType::Text: return value.is_string();
        case ArgType::Number: return value.is_number();
        case ArgType::Object: return value.is_object();
        case ArgType::UnsignedByte:
            // Parsed non-negative integers are stored unsigned and negative ones signed, but JSON
            // built in code can hold a signed 7. Comparing at 64 bits lets 255 through and refuses
            // 256 and -1; 20.0 is a float and is refused too.
            if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= 255;
            if (value.is_number_integer()) return value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 255;
            return false;
    }
    return false;
}

}  // namespace

base::Result<const CommandEntry*> check_arguments(std::string_view command, const nlohmann::json& args) {
    const CommandEntry* entry = find_command(command);
    if (entry == nullptr) return base::fail("command " + std::string(command) + " not found");
    if (!args.is_object()) return base::fail("invalid args for command " + std::string(command) + ": expected an object");
    for (const ArgSpec& arg : entry->args) {
        if (arg.key.empty()) continue;
        const auto it = args.find(arg.key);
        if (it == args.end())
            return base::fail("invalid args `" + std::string(arg.key) + "` for command `" + std::string(command) +
                        "`: command " + std::string(command) + " missing required key " + std::string(arg.key));
        // A key that is present with null gets this far and fails, since none of the types accepts
        // null.
        if (!has_type(*it, arg.type))
            return base::fail("invalid args `" + std::string(arg.key) + "` for command `" + std::string(command) +
                        "`: expected " + type_name(arg.type));
    }
    return entry;
}

}  // namespace parlo::commands
