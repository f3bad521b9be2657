#include "lib/app.hpp"

#include <QApplication>
#include <QLabel>

namespace parlo {
int run_app(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label("Parlo");
    label.show();
    return app.exec();
}
}  // namespace parlo
