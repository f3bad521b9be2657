#pragma once
// The messages that reach the RPC task from the rest of the program.
#include "discord/channel.hpp"

namespace parlo::discord {

// What the user (or the Discord watcher) wants the RPC task to do.
enum class RpcControl {
    Connect,      // start a session unless one runs
    Disconnect,   // stop the running session and go idle
    Reauthorize,  // stop the running session and start one that ignores the stored token
};

using ControlSender = Sender<RpcControl>;
using ControlReceiver = Receiver<RpcControl>;

}  // namespace parlo::discord
