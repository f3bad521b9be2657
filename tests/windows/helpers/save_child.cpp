// Saves the settings in the folder given first with the client id "222" and
// stops inside the save, after the step the second argument names ("opened",
// "written" or "flushed"): it signals the named event given third and waits
// there until the test kills it.
#include <windows.h>

#include <string>

#include "base/atomic_file.hpp"
#include "storage/settings_store.hpp"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string at = argv[2];
    const parlo::base::WriteStep stop = at == "opened"    ? parlo::base::WriteStep::TempOpened
                                  : at == "written" ? parlo::base::WriteStep::BytesWritten
                                                    : parlo::base::WriteStep::Flushed;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!ready) return 3;
    parlo::base::set_write_fault_hook([&](parlo::base::WriteStep step, const std::filesystem::path&) -> parlo::base::Status {
        if (step == stop) {
            SetEvent(ready);
            Sleep(INFINITE);
        }
        return {};
    });
    parlo::storage::Settings s;
    s.client_id = "222";
    (void)parlo::storage::save_settings(parlo::base::ConfigDir(std::filesystem::path(argv[1])), s);
    return 4;  // not reached: the test ends the process inside the save
}
