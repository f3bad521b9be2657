#include "app/launch_args.hpp"

#include <algorithm>

namespace parlo::app {
namespace {
std::vector<std::string>& stored_arguments() {
    static std::vector<std::string> args;
    return args;
}
}  // namespace

bool launched_at_login(const std::vector<std::string>& args) {
    return std::ranges::any_of(args, [](const std::string& a) { return a == storage::autostart_argument; });
}

void store_process_arguments(std::vector<std::string> args) { stored_arguments() = std::move(args); }

const std::vector<std::string>& process_arguments() { return stored_arguments(); }

bool launched_at_login() { return launched_at_login(stored_arguments()); }

}  // namespace parlo::app
