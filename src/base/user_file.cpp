// The platform-free half of the user's files: the words for a refusal and
// the bounded read both systems share.
#include "base/user_file.hpp"

#include <array>

#include "base/atomic_file.hpp"

namespace parlo::base {

// Carries a read from the verdict on an entry to the finished text or a refusal. A platform reader
// turns what it inspected into a result with start_reading, goes on only while the refusal is
// none, then gives read_bounded a callback that does the system's read. The size limit is applied
// in both, as the inspected size may be out of date by the time the bytes arrive.
UserFileText start_reading(const UserFileEntry& entry, std::uintmax_t max_bytes) {
    UserFileText out;
    out.is_link = entry.is_link;
    out.refusal = entry.refusal;
    if (entry.refusal == FileRefusal::none && entry.size > max_bytes) out.refusal = FileRefusal::too_large;
    return out;
}

void read_bounded(UserFileText& out, std::uintmax_t max_bytes, const ReadSome& read_some) {
    // Gathered apart and moved into `out` only at the end, so a failed or oversized read leaves no
    // partial text there.
    std::string text;
    std::array<char, 65536> buf;
    for (;;) {
        const std::expected<std::size_t, int> n = read_some(buf);
        if (!n) {
            out.refusal = FileRefusal::unreadable;
            out.error = os_error(n.error());
            return;
        }
        if (*n == 0) break;
        text.append(buf.data(), *n);
        // Tested after the append, so the text can pass the limit by at most one buffer. With
        // max_bytes 100000, a first read of 65536 goes on and a second full one makes 131072,
        // which is refused; exactly 100000 is accepted.
        if (text.size() > max_bytes) {
            out.refusal = FileRefusal::too_large;
            return;
        }
    }
    out.text = std::move(text);
}

std::string refusal_text(FileRefusal refusal, bool is_link, std::uintmax_t max_bytes) {
    switch (refusal) {
        case FileRefusal::none: return "";
        case FileRefusal::missing: return "it does not exist";
        case FileRefusal::not_a_file:
            return is_link ? "it is a link to something that is not a regular file" : "it is not a regular file";
        case FileRefusal::not_yours: return is_link ? "it is a link to a file of another user" : "it belongs to another user";
        case FileRefusal::broken_link: return "it is a link that leads nowhere";
        // The one case that uses max_bytes: a caller that leaves it at its default gets "larger
        // than 0 bytes".
        case FileRefusal::too_large: return "it is larger than " + std::to_string(max_bytes) + " bytes";
        case FileRefusal::unreadable: return "it cannot be read";
        case FileRefusal::hard_linked:
            return is_link ? "it is a link to a file that has other names too (a hard link)"
                           : "it has other names too (a hard link)";
        case FileRefusal::open_folder: return "it lies in a folder that other users may write to";
    }
    return "";
}

}  // namespace parlo::base
