#pragma once
// The WebSocket variant of the link: Discord's local RPC WebSocket server.
#include <cstdint>
#include <string>

#include "discord/link/transport.hpp"

namespace parlo::discord::link {

// "ws://<host>:<port>/?v=1&client_id=<id>&encoding=json", or an error when the
// client ID would change the request (white space, control characters, '#').
base::Result<std::string> websocket_url(std::string_view host, std::uint16_t port, std::string_view client_id);

}  // namespace parlo::discord::link
