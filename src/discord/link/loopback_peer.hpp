#pragma once
// The per-OS seam that tells whether the other end of a loopback TCP
// connection runs as the current user. Discord runs as the user; a port held
// by anyone else may be a stranger waiting for the access token. Implemented
// in linux/loopback_peer.cpp and windows/loopback_peer.cpp.
#include <boost/asio/ip/tcp.hpp>

#include "base/error.hpp"

namespace parlo::discord::link {

// `local` and `remote` are the two ends of a connected socket of this process.
// Fails when the process behind `remote` is another user's, or cannot be found.
base::Status check_loopback_peer(const boost::asio::ip::tcp::endpoint& local, const boost::asio::ip::tcp::endpoint& remote);

}  // namespace parlo::discord::link
