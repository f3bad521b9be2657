// Qt's messages reach the log through the same level filter as the program's.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QtGlobal>

#include <string>
#include <utility>
#include <vector>

#include "app/qt_messages.hpp"
#include "logging/log.hpp"

namespace parlo::app {
namespace {

// A named category, to show that its name is put before the message, while messages of the default
// category arrive without a prefix.
Q_LOGGING_CATEGORY(js_category, "js")

TEST(QtMessages, WarningsAndErrorsReachTheLogAndDebugNotesDoNot) {
    std::vector<std::pair<logging::Level, std::string>> seen;
    // Holds a reference to the local list, so it is removed again before the test ends.
    logging::set_observer([&seen](logging::Level level, std::string_view, std::string_view message) {
        seen.emplace_back(level, std::string(message));
    });
    route_qt_messages();
    route_qt_messages();  // installing twice changes nothing

    qDebug("a debug note");
    qInfo("an info line");
    qWarning("QWidget: a warning");
    qCritical("a critical error");
    qCWarning(js_category, "Uncaught TypeError: x is undefined");
    logging::set_observer({});

    // Compared as a whole and in order: the debug note must be missing, and each other message
    // must appear once even though the routing was installed twice.
    const std::vector<std::pair<logging::Level, std::string>> expected{
        {logging::Level::Info, "an info line"},
        {logging::Level::Warn, "QWidget: a warning"},
        {logging::Level::Error, "a critical error"},
        {logging::Level::Warn, "js: Uncaught TypeError: x is undefined"},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace parlo::app
