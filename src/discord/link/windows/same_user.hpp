#pragma once
// Whether a process runs as the same user as this one, on Windows: the user
// SIDs of the two process tokens are compared.
#include <windows.h>

#include "base/error.hpp"

namespace parlo::discord::link {

// Fails when process `pid` runs as another user, or when that cannot be told.
base::Status check_same_user_process(DWORD pid);

}  // namespace parlo::discord::link
