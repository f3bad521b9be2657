#include "app/tls_warm_up.hpp"

#include <QSslConfiguration>
#include <QSslSocket>

#include <system_error>
#include <thread>

namespace parlo::app {

void warm_up_tls_in_background() {
    try {
        std::thread([] {
            if (QSslSocket::supportsSsl()) (void)QSslConfiguration::defaultConfiguration();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the first fetch loads it.
    }
}

}  // namespace parlo::app
