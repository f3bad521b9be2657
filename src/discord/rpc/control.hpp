#pragma once
// The messages that reach the RPC task from the rest of the program.
#include <string>

#include "base/channel.hpp"
#include "discord/rpc/rpc.hpp"

namespace parlo::discord::rpc {

// What the user (or the Discord watcher) wants the RPC task to do.
enum class RpcControl {
    Connect,      // a person asks: start a session unless one runs
    AutoConnect,  // the program's own (at start-up, or the Discord watcher): a session with the stored
                  // sign-in, or for a person's Connect not carried out yet; held back while Discord
                  // asked Parlo to connect less often
    Disconnect,   // stop the running session and go idle
    Reauthorize,  // stop the running session and start one that asks for a new approval
    Restart,      // the credentials changed: a running session starts again with them
};

using ControlSender = base::Sender<RpcControl>;
using ControlReceiver = base::Receiver<RpcControl>;

// A member's volume change asked for by a window (set_user_volume). The answer
// comes back through `reply`: Discord's reply data, or an error text; a reply
// slot dropped unanswered means the link was lost.
struct VolumeRequest {
    std::string user_id;  // 1 to 20 ASCII digits
    double volume = 100;  // 0..200, Discord's unit
    ReplySlot reply;      // from make_reply_slot(); the requester keeps the receiver
};

using VolumeSender = base::Sender<VolumeRequest>;
using VolumeReceiver = base::Receiver<VolumeRequest>;

}  // namespace parlo::discord::rpc
