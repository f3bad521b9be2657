// The platform-free half of the user's files: the words for a refusal.
#include "base/user_file.hpp"

namespace parlo::base {

std::string refusal_text(FileRefusal refusal, bool is_link, std::uintmax_t max_bytes) {
    switch (refusal) {
        case FileRefusal::none: return "";
        case FileRefusal::missing: return "it does not exist";
        case FileRefusal::not_a_file:
            return is_link ? "it is a link to something that is not a regular file" : "it is not a regular file";
        case FileRefusal::not_yours: return is_link ? "it is a link to a file of another user" : "it belongs to another user";
        case FileRefusal::broken_link: return "it is a link that leads nowhere";
        case FileRefusal::too_large: return "it is larger than " + std::to_string(max_bytes) + " bytes";
        case FileRefusal::unreadable: return "it cannot be read";
    }
    return "";
}

}  // namespace parlo::base
