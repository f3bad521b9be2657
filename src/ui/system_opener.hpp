#pragma once
// Hands an address to the system's handler for its scheme. Used for addresses
// that Qt's URL parser refuses although the handler takes them, such as
// Discord's "discord://-/users/<id>" (Qt rejects "-" as a host name).
#include <string>

#include "base/error.hpp"

namespace parlo::ui {

base::Status open_with_system_handler(const std::string& address);

}  // namespace parlo::ui
