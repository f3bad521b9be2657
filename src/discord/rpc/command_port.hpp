#pragma once
// The one thing the sign-in and the voice tracking need from a session: send
// an RPC command and await its reply's data, within a deadline. The session
// implements it on its link; tests implement it with a scripted fake.
#include <chrono>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace parlo::discord::rpc {

class CommandPort {
public:
    virtual ~CommandPort() = default;
    // `payload` is {"cmd", "args", "evt"?}; the nonce is added on sending.
    virtual boost::asio::awaitable<base::Result<nlohmann::json>> command(nlohmann::json payload,
                                                                   std::chrono::milliseconds deadline) = 0;
};

}  // namespace parlo::discord::rpc
