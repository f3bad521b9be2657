#include "ui/system_opener.hpp"

// (Qt's `signals` keyword would break GIO's headers, which use the word.)
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QProcess>
#include <QString>
#include <QStringList>

namespace parlo::ui {

namespace {

// Whether the desktop has a program for addresses of `scheme`: xdg-open
// itself starts whenever it is asked and only then finds out that nothing
// takes the address, so this is the one way to tell the user at once.
bool scheme_has_handler(const std::string& scheme) {
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (handler == nullptr) return false;
    g_object_unref(handler);
    return true;
}

}  // namespace

base::Status open_with_system_handler(const std::string& address) {
    const std::string scheme = address.substr(0, address.find(':'));
    if (!scheme_has_handler(scheme)) return base::fail("no program is set up to open " + scheme + ": addresses");
    // The address is one argument of xdg-open: no shell sees it.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{QString::fromStdString(address)}))
        return base::fail("could not start xdg-open for " + address);
    return {};
}

}  // namespace parlo::ui
