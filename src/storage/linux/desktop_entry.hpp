#pragma once
// The autostart desktop entry's text, by the rules of desktop entry files:
// the program's path quoted for Exec, then escaped again as a string value.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace parlo::storage {

// The Exec value that starts `program` with "--autostart". A path no entry
// can hold as one argument (not UTF-8, a line break or another control
// character) is refused: written out, it would end the line and start others.
base::Result<std::string> autostart_exec(std::string_view program);

// The whole entry for `program`.
base::Result<std::string> autostart_entry(std::string_view program);

}  // namespace parlo::storage
