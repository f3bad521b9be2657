#pragma once
// The command line: the only argument the program knows is "--autostart",
// given by the start-at-login entry.
#include <string>
#include <vector>

#include "storage/start_at_login.hpp"

namespace parlo::app {

// True when any argument is exactly "--autostart" (case-sensitive, nothing
// after it). Bytes that are not valid text simply never match.
bool launched_at_login(const std::vector<std::string>& args);

}  // namespace parlo::app
