#pragma once
// What makes a file fit to hold the user's data, judged through an open
// handle. Shared by the readers and the writers of this system.
#include "base/user_file.hpp"

#include <windows.h>

#include <cstdint>

namespace parlo::base {

// The refusal of the file behind `h` (followed, if `is_link`): a disk file,
// no folder or reparse point, with no other name (a hard link's other names
// may lie anywhere), and, reached through a link, owned by the user. `size`
// is its size when it is none.
FileRefusal judge_handle(HANDLE h, bool is_link, std::uintmax_t& size);

}  // namespace parlo::base
