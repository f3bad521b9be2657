/*
 * Hands work to the application object's thread through its event queue or, in on_main_thread,
 * runs it directly when already there.
 */
#include "ui/main_thread.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace parlo::ui {

bool post_to_main_thread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    // Queued even when called on the main thread, so `work` never runs inside this call.
    return QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void on_main_thread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) work();
    else post_to_main_thread(std::move(work));
}

}  // namespace parlo::ui
