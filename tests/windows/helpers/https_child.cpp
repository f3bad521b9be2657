// Posts one form to the address given through WinHTTP, in a process of its
// own, and says by its exit code how that ended: 0 an answer came (its status
// is printed), 1 refused before any answer, 3 failed after the answer's head.
#include <cstdio>

#include "discord/auth/https_form.hpp"
#include "support/loop_and_log.hpp"

int main(int argc, char** argv) {
    namespace auth = parlo::discord::auth;
    if (argc != 2) return 2;
    auto r = parlo::testing::run_coro(auth::post_form(argv[1], auth::encode_form({{"grant_type", "refresh_token"}}), {}));
    if (r) {
        std::printf("HTTP status %ld\n", r->status);
        return 0;
    }
    std::printf("%s\n", r.error().error.chain().c_str());
    return r.error().head_received ? 3 : 1;
}
