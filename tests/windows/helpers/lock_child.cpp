// Takes the single-instance lock named first, signals the named event given
// second and waits there until the test kills it; exit codes say why it could not.
#include <windows.h>

#include "app/instance_lock.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (!ready) return 3;
    auto lock = parlo::app::try_instance_lock({"", argv[1]});
    if (!lock || !*lock) return 4;
    SetEvent(ready);
    Sleep(INFINITE);
    return 5;
}
