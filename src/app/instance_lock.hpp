#pragma once
// Where this user's running Parlo is found, and the lock that marks it. The
// lock belongs to the process that holds it and goes with it, whatever way
// the process ends, so a crash never leaves a stale claim behind.
// Linux: a socket and a flock()ed file in $XDG_RUNTIME_DIR (or, without a
// usable one, an owner-only folder of our own in the user's cache folder);
// Windows: a named pipe and a named mutex keyed by the user.
#include <memory>
#include <string>

#include "base/error.hpp"

namespace parlo::app {

struct InstanceEndpoint {
    std::string server_name;  // what the local server listens on and a later launch connects to
    std::string lock_name;    // the lock file or mutex
};

// Held for the life of the running instance.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
};

// This user's endpoint; fails when there is no place only this user can enter.
base::Result<InstanceEndpoint> instance_endpoint();

// Takes the lock without waiting: the lock, or null when another process
// holds it; an error when the lock cannot be used at all.
base::Result<std::unique_ptr<InstanceLock>> try_instance_lock(const InstanceEndpoint& endpoint);

}  // namespace parlo::app
