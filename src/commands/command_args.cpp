#include "commands/command_args.hpp"

#include <array>
#include <span>
#include <string>

namespace parlo::commands {
namespace {

struct CommandSpec {
    std::string_view name;
    std::array<ArgSpec, 2> args;
    std::size_t count;
};

constexpr ArgSpec none{"", ArgType::Boolean};

constexpr CommandSpec table[] = {
    {"get_settings", {none, none}, 0},
    {"save_credentials", {ArgSpec{"clientId", ArgType::Text}, ArgSpec{"clientSecret", ArgType::Text}}, 2},
    {"connect_discord", {none, none}, 0},
    {"disconnect_discord", {none, none}, 0},
    {"reauthorize_discord", {none, none}, 0},
    {"get_overlay_state", {none, none}, 0},
    {"set_click_through", {ArgSpec{"value", ArgType::Boolean}, none}, 1},
    {"set_pinned", {ArgSpec{"value", ArgType::Boolean}, none}, 1},
    {"set_alignment", {ArgSpec{"value", ArgType::Text}, none}, 1},
    {"set_join_history_enabled", {ArgSpec{"value", ArgType::Boolean}, none}, 1},
    {"set_launch_at_startup", {ArgSpec{"value", ArgType::Boolean}, none}, 1},
    {"set_only_show_while_discord_running", {ArgSpec{"value", ArgType::Boolean}, none}, 1},
    {"set_opacity", {ArgSpec{"value", ArgType::UnsignedByte}, none}, 1},
    {"set_keep_names_visible", {ArgSpec{"value", ArgType::Boolean}, none}, 1},
    {"set_user_volume", {ArgSpec{"userId", ArgType::Text}, ArgSpec{"volume", ArgType::Number}}, 2},
    {"open_discord_profile", {ArgSpec{"userId", ArgType::Text}, none}, 1},
    {"get_join_history", {none, none}, 0},
    {"clear_join_history", {none, none}, 0},
    {"open_settings", {none, none}, 0},
    {"config_dir", {none, none}, 0},
    {"redirect_uri", {none, none}, 0},
    {"get_view_options", {none, none}, 0},
    {"set_view_options", {ArgSpec{"value", ArgType::Object}, none}, 1},
    // What a page may do beyond the commands: move its own window from the
    // drag handle, and open a link with the system's handler.
    {"window_start_dragging", {none, none}, 0},
    {"open_url", {ArgSpec{"url", ArgType::Text}, none}, 1},
};

const CommandSpec* find(std::string_view command) {
    for (const CommandSpec& spec : table)
        if (spec.name == command) return &spec;
    return nullptr;
}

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
            if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= 255;
            if (value.is_number_integer()) return value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 255;
            return false;
    }
    return false;
}

}  // namespace

bool known_command(std::string_view command) { return find(command) != nullptr; }

Status check_arguments(std::string_view command, const nlohmann::json& args) {
    const CommandSpec* spec = find(command);
    if (spec == nullptr) return fail("command " + std::string(command) + " not found");
    if (!args.is_object()) return fail("invalid args for command " + std::string(command) + ": expected an object");
    for (const ArgSpec& arg : std::span(spec->args.data(), spec->count)) {
        const auto it = args.find(arg.key);
        if (it == args.end())
            return fail("invalid args `" + std::string(arg.key) + "` for command `" + std::string(command) +
                        "`: command " + std::string(command) + " missing required key " + std::string(arg.key));
        if (!has_type(*it, arg.type))
            return fail("invalid args `" + std::string(arg.key) + "` for command `" + std::string(command) +
                        "`: expected " + type_name(arg.type));
    }
    return {};
}

}  // namespace parlo::commands
