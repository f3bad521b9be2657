#include "ui/main_thread.hpp"

#include <QCoreApplication>
#include <QMetaObject>

namespace parlo::lib {

bool run_on_main_thread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    return QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

}  // namespace parlo::lib
