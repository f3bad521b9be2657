/*
 * Holds the one inspection start function that has been registered, and gives an empty sink when
 * there is none.
 */
#include "ui/test_inspection.hpp"

namespace parlo::ui {
namespace {

// A local static is ready even when another file's static initializer asks for it first.
InspectionStart& registered() {
    static InspectionStart start = nullptr;
    return start;
}

}  // namespace

void register_test_inspection(InspectionStart start) { registered() = start; }

EventSink start_test_inspection(InspectionAccess access) {
    if (registered() == nullptr) return {};
    return registered()(std::move(access));
}

}  // namespace parlo::ui
