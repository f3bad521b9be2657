// The one list of what the windows may call.
#include <string>

#include "base/config_dir.hpp"
#include "commands/command_args.hpp"
#include "commands/commands.hpp"
#include "storage/settings_store.hpp"
#include "storage/view_options.hpp"

namespace parlo::commands {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// Shared by the rows that take one boolean. Its key must stay equal to the one flag_of reads.
constexpr ArgSpec flag{"value", ArgType::Boolean};

// `at` and `get` throw on a missing key or another JSON type, so a row may call this only if it
// lists `flag`, which check_arguments tests before the row runs.
bool flag_of(const json& args) { return args.at("value").get<bool>(); }
// The key has to match the row's ArgSpec letter for letter, since the check covers only the keys
// listed there.
std::string text_of(const json& args, const char* key) { return args.at(key).get<std::string>(); }

}  // namespace

// Builds the array on the first call and keeps it for the rest of the process, so the span and the
// pointers find_command gives out stay valid. The rows' lambdas sit inside a member of Commands
// and so may use its private members.
std::span<const CommandEntry> Commands::table() {
    using R = base::Result<ordered_json>;
    // A row gives name, arguments and `run` by position; one that answers later names its fields
    // and sets `start`. Lambdas must capture nothing to become plain function pointers, and their
    // return type must match exactly, hence `-> R` where the body returns bare JSON.
    static const CommandEntry entries[] = {
        {"get_settings", {}, [](Commands& c, const json&) -> R { return c.current_view(); }},
        {"save_credentials", {ArgSpec{"clientId", ArgType::Text}, ArgSpec{"clientSecret", ArgType::Text}},
         [](Commands& c, const json& a) { return c.save_credentials(text_of(a, "clientId"), text_of(a, "clientSecret")); }},
        {"connect_discord", {},
         [](Commands& c, const json&) { return c.send_connection_control(true, discord::rpc::RpcControl::Connect); }},
        {"disconnect_discord", {},
         [](Commands& c, const json&) { return c.send_connection_control(false, discord::rpc::RpcControl::Disconnect); }},
        {"reauthorize_discord", {},
         [](Commands& c, const json&) { return c.send_connection_control(true, discord::rpc::RpcControl::Reauthorize); }},
        {"get_overlay_state", {},
         [](Commands& c, const json&) -> R { return discord::overlay::to_json(c.state_.overlay.snapshot()); }},
        {"set_click_through", {flag},
         [](Commands& c, const json& a) -> R {
             // This gives no result and only logs a failed save, so the reply is a fresh view
             // whether or not the flag changed.
             c.update_click_through(flag_of(a));
             return c.current_view();
         }},
        {"set_pinned", {flag}, [](Commands& c, const json& a) { return c.set_pinned(flag_of(a), Commands::OnFailedSave::fail); }},
        {"set_alignment", {ArgSpec{"value", ArgType::Text}},
         [](Commands& c, const json& a) { return c.set_alignment(text_of(a, "value")); }},
        {"set_join_history_enabled", {flag},
         [](Commands& c, const json& a) { return c.store_flag(&storage::Settings::join_history_enabled, flag_of(a)); }},
        {"set_launch_at_startup", {flag},
         [](Commands& c, const json& a) { return c.set_launch_at_startup(flag_of(a), Commands::OnFailedSave::fail); }},
        {"set_only_show_while_discord_running", {flag},
         [](Commands& c, const json& a) { return c.set_only_show_while_discord_running(flag_of(a)); }},
        {"set_opacity", {ArgSpec{"value", ArgType::UnsignedByte}},
         [](Commands& c, const json& a) { return c.set_opacity(a.at("value").get<std::int64_t>()); }},
        {"set_keep_names_visible", {flag},
         [](Commands& c, const json& a) { return c.store_flag(&storage::Settings::keep_names_visible, flag_of(a)); }},
        {.name = "set_user_volume",
         .args = {ArgSpec{"userId", ArgType::Text}, ArgSpec{"volume", ArgType::Number}},
         .start = [](Commands& c, const json& a, Reply reply) { c.set_user_volume(a, std::move(reply)); }},
        {"open_discord_profile", {ArgSpec{"userId", ArgType::Text}},
         [](Commands& c, const json& a) { return c.open_discord_profile(text_of(a, "userId")); }},
        {"get_join_history", {}, [](Commands& c, const json&) -> R { return c.join_history_.list(); }},
        {"clear_join_history", {},
         [](Commands& c, const json&) -> R {
             auto left = c.join_history_.clear();
             if (!left) return base::fail("Could not clear the join history: " + left.error().chain());
             return std::move(*left);
         }},
        {"open_settings", {},
         [](Commands& c, const json&) -> R {
             // A null result means success with nothing to tell; the window receives the JSON text
             // `null`.
             c.desktop_.open_settings_window();
             return nullptr;
         }},
        {"config_dir", {},
         [](Commands&, const json&) -> R {
             // Resolves the folder anew instead of reading state_.config_dir, and passes on the
             // reason when that fails.
             const base::ConfigDir dir = base::resolve_config_dir();
             if (!dir) return base::fail(dir.error().chain());
             return dir->string();
         }},
        {"redirect_uri", {}, [](Commands&, const json&) -> R { return "http://localhost"; }},
        {"get_view_options", {},
         [](Commands& c, const json&) -> R { return c.view_options_payload(c.state_.view_options.snapshot()); }},
        {"set_view_options", {ArgSpec{"value", ArgType::Object}},
         [](Commands& c, const json& a) { return c.set_view_options(a.at("value")); }},
    };
    return entries;
}

// Compares whole names, case included, so "Get_settings" finds nothing. The first match wins,
// which makes a second row with the same name unreachable.
const CommandEntry* find_command(std::string_view name) {
    // The loop variable must stay a reference: the address returned has to be that of the table's
    // own entry, not of a copy that ends with the loop.
    for (const CommandEntry& entry : Commands::table())
        if (entry.name == name) return &entry;
    return nullptr;
}

}  // namespace parlo::commands
