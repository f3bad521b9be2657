/*
 * Sends Qt messages to the program's log when their level is enabled there, and then on to the
 * handler that was installed before. route_qt_messages swaps the handler in and keeps the earlier
 * one in a file-wide pointer, which log_qt_message reads for every message.
 */
#include "app/qt_messages.hpp"

#include <QString>
#include <QtGlobal>

#include <cstring>
#include <string>

#include "logging/log.hpp"

namespace parlo::app {
namespace {

QtMessageHandler previous_handler = nullptr;

logging::Level level_of(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return logging::Level::Debug;
        case QtInfoMsg: return logging::Level::Info;
        case QtWarningMsg: return logging::Level::Warn;
        case QtCriticalMsg:
        case QtFatalMsg: return logging::Level::Error;
    }
    // Reached only by a value outside the five cases above, which then counts as a warning.
    return logging::Level::Warn;
}

void log_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const logging::Level level = level_of(type);
    if (logging::enabled(level)) {
        std::string text = message.toStdString();
        // The category says where it came from: "qt.qpa.xcb", "js", ...
        if (context.category != nullptr && std::strcmp(context.category, "default") != 0)
            text = std::string(context.category) + ": " + text;
        logging::write(level, "parlo_lib::qt", text);
    }
    // Outside the level check, so a message the log filters out still reaches the earlier handler.
    if (previous_handler != nullptr) previous_handler(type, context, message);
}

}  // namespace

void route_qt_messages() {
    const QtMessageHandler before = qInstallMessageHandler(log_qt_message);
    // A second call must not chain the handler to itself.
    if (before != log_qt_message) previous_handler = before;
}

}  // namespace parlo::app
