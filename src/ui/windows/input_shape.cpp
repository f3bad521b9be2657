// Windows: a layered, translucent window passes the pointer through wherever
// it draws nothing; its input follows its pixels.
#include "ui/input_shape.hpp"

namespace parlo::ui {

base::Status set_input_shape(std::uintptr_t, const QRegion&, double) { return {}; }

}  // namespace parlo::ui
