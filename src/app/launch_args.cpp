/*
 * Scans the whole argument list, program name included, for the exact start-at-login switch.
 */
#include "app/launch_args.hpp"

#include <algorithm>

namespace parlo::app {

bool launched_at_login(const std::vector<std::string>& args) {
    return std::ranges::any_of(args, [](const std::string& a) { return a == storage::autostart_argument; });
}

}  // namespace parlo::app
