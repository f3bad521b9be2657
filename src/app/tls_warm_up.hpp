#pragma once
// The HTTPS backend loaded beside start-up, off the main thread.

namespace parlo::app {

// The first avatar fetch would otherwise load the TLS plugin and its
// default configuration on the main thread just before the member rows
// paint. Starts a detached thread that does it now; no result.
void warm_up_tls_in_background();

}  // namespace parlo::app
