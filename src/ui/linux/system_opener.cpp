#include "ui/system_opener.hpp"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace parlo::ui {

base::Status open_with_system_handler(const std::string& address) {
    // The address is one argument of xdg-open: no shell sees it.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{QString::fromStdString(address)}))
        return base::fail("could not start xdg-open for " + address);
    return {};
}

}  // namespace parlo::ui
