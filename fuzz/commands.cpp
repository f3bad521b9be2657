// A call from a page: the first line is the command's name, the second its
// arguments as JSON text (empty = {}), and an optional third line the data
// Discord answers to a volume change. The call goes where the page bridge
// sends it: the argument check, then the command.
//
// Checked: every call is answered exactly once; a refused or failed call
// changes no setting, in memory or on disk; an answered call's result is JSON;
// what a command stored is what the file holds.
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>

#include <optional>
#include <string>

#include "commands/command_args.hpp"
#include "commands/commands.hpp"
#include "commands/desktop.hpp"
#include "storage/json_file.hpp"
#include "fuzz_input.hpp"
#include "scratch_folder.hpp"
#include "storage/settings_store.hpp"

namespace {

namespace storage = parlo::storage;
using nlohmann::json;
using parlo::fuzz::require;

class Desktop final : public parlo::commands::Desktop {
public:
    parlo::base::Status show_overlay() override { return {}; }
    void hide_overlay() override {}
    void show_overlay_without_focus() override {}
    void apply_click_through(bool) override {}
    void pin_overlay_in_place(bool) override {}
    void refresh_tray_menu() override {}
    void apply_view_options(const storage::ViewOptions&, std::optional<storage::WindowSize>) override {}
    std::optional<storage::WindowSize> overlay_layout_size() override { return storage::WindowSize{320, 480}; }
    void open_settings_window() override {}
    void broadcast(std::string_view, const nlohmann::ordered_json&) override { ++broadcasts; }
    std::optional<bool> desktop_reduces_motion() override { return true; }
    parlo::base::Status open_url(const std::string& url) override {
        require(url.starts_with("discord://-/users/"), "a command opened an address that is not a profile");
        return {};
    }
    void allow_any_foreground() override {}
    parlo::base::Status apply_launch_at_startup(bool) override { return {}; }
    void quit(int) override {}

    int broadcasts = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static parlo::fuzz::ScratchFolder folder;
    auto parts = parlo::fuzz::lines(parlo::fuzz::as_text(data, size));
    if (parts.empty()) return 0;
    const std::string name(parts[0]);
    const std::string args_text = parts.size() < 2 || parts[1].empty() ? std::string("{}") : std::string(parts[1]);
    const auto parsed = parlo::storage::parse_json(args_text);
    if (!parsed) return 0;
    const json& args = *parsed;
    const auto checked = parlo::commands::check_arguments(name, args);
    if (!checked) return 0;
    const parlo::commands::CommandEntry& entry = **checked;

    parlo::commands::AppState state;
    state.config_dir = folder.empty();
    const storage::Settings before = state.settings_snapshot();

    boost::asio::io_context runtime;
    parlo::discord::rpc::VolumeReceiver volumes;
    if (parts.size() >= 3) {
        auto [sender, receiver] = parlo::base::make_channel<parlo::discord::rpc::VolumeRequest>();
        state.volume_sender.replace(std::move(sender));
        volumes = std::move(receiver);
        json answer = json::parse(parts[2], nullptr, /*allow_exceptions=*/false);
        volumes.receive(boost::asio::bind_executor(
            runtime, [answer = std::move(answer)](boost::system::error_code, std::optional<parlo::discord::rpc::VolumeRequest> r) {
                // An answer that is not JSON stands for a lost link: the request is dropped unanswered.
                if (r && !answer.is_discarded()) std::move(r->reply).deliver(answer);
            }));
    }

    Desktop desktop;
    parlo::commands::JoinHistoryAccess history{[] { return nlohmann::ordered_json::array(); },
                                                      []() -> parlo::base::Result<nlohmann::ordered_json> {
                                                          return nlohmann::ordered_json::array();
                                                      }};
    parlo::commands::Commands commands(state, desktop, [] { return true; }, history, runtime,
                                       std::chrono::milliseconds(1));
    int answers = 0;
    bool ok = false;
    std::string payload;
    commands.call(entry, args, [&](parlo::base::Result<std::string> answer) {
        ++answers;
        ok = answer.has_value();
        if (answer) payload = std::move(*answer);
    });
    // The session goes away: a request it holds is still answered, and the
    // receive ends once the channel is drained.
    state.volume_sender.replace(std::nullopt);
    runtime.run();
    require(answers == 1, "a call was not answered exactly once");

    const storage::Settings after = state.settings_snapshot();
    if (!ok) {
        require(after == before, "a failed call changed the settings");
        require(storage::load_settings(state.config_dir) == before, "a failed call changed the file");
        return 0;
    }
    require(!json::parse(payload, nullptr, false).is_discarded(), "a result is not JSON");
    if (after != before) require(storage::load_settings(state.config_dir) == after, "stored settings differ from the file");
    return 0;
}
