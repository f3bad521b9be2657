#pragma once
// The per-OS seam of the form POST: one blocking transfer, run on the
// request's own thread (linux/: libcurl, windows/: WinHTTP).
#include <functional>
#include <string>

#include "discord/auth/https_form.hpp"

namespace parlo::discord::auth {

// POSTs `body` to `url` as post_form describes. `abandoned` is asked now and
// then; once it says true the transfer stops as soon as it can.
HttpResult perform_https_post(const std::string& url, const std::string& body, const HttpsOptions& options,
                              std::function<bool()> abandoned);

}  // namespace parlo::discord::auth
