#pragma once
// Qt's own messages, and through Qt those of the web engine and the pages'
// console ("js"), go into the log like the program's records, through the
// same level filter: warnings and errors are written, debug notes are not.
namespace parlo::app {

// Installs the handler for the rest of the process. Messages still reach the
// standard error as before.
void route_qt_messages();

}  // namespace parlo::app
