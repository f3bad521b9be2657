#pragma once
// A way for the full-program tests to read what the windows show. The
// shipped program has none: only the test program links an inspection, which
// registers itself before main runs (a static initializer in an object of
// that program), and the desktop starts it once its windows exist.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace parlo::ui {

struct InspectionAccess {
    // Runs a command as the views do: its name, its arguments, and the reply
    // (ok, and the JSON text of the value or the error's text), on the main
    // thread.
    std::function<void(const std::string& command, const nlohmann::json& args,
                       std::function<void(bool ok, std::string payload)>)>
        call;
};

// Sees every event the windows are sent, on the thread that sends it.
using EventSink = std::function<void(std::string_view event, const nlohmann::ordered_json& payload)>;

using InspectionStart = EventSink (*)(InspectionAccess access);

// The test program's inspection (called before main).
void register_test_inspection(InspectionStart start);

// Starts the registered inspection (main thread, after the windows exist) and
// gives its sink; without one (the shipped program) nothing starts and the
// sink is empty.
EventSink start_test_inspection(InspectionAccess access);

}  // namespace parlo::ui
