// One 320 x 480 window showing a one-line page, nothing else: what the web
// engine costs on its own.
#include <QApplication>
#include <QWebEngineView>

#include <unistd.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    // Chromium's sandbox refuses to run as root (as on CI).
    std::string web_args = "--webEngineArgs", no_sandbox = "--no-sandbox";
    if (::geteuid() == 0) {
        args.push_back(web_args.data());
        args.push_back(no_sandbox.data());
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    QApplication app(count, args.data());
    QWebEngineView view;
    view.resize(320, 480);
    view.setHtml(QStringLiteral("<!doctype html><html><head><title>bare</title></head>"
                                "<body><p>A bare page.</p></body></html>"));
    view.show();
    return app.exec();
}
