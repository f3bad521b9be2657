#pragma once
// What makes a file or a folder fit to hold the user's data, judged on what
// stat or fstat found. Shared by the readers and the writers of this system.
#include "base/user_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace parlo::base {

// A regular file of the user's with no other name: a second name (a hard
// link) may lie anywhere, and whatever is done to this one is done to it.
inline FileRefusal judge_file(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return FileRefusal::not_a_file;
    if (st.st_uid != ::geteuid()) return FileRefusal::not_yours;
    if (st.st_nlink > 1) return FileRefusal::hard_linked;
    return FileRefusal::none;
}

// A folder of the user's or of the system that no other user may write to:
// nobody else can put, swap or remove an entry in it.
inline FileRefusal judge_folder(const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return FileRefusal::not_a_file;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return FileRefusal::not_yours;
    if ((st.st_mode & S_IWOTH) != 0) return FileRefusal::open_folder;
    return FileRefusal::none;
}

}  // namespace parlo::base
