// What the web engine costs on its own: one 320 x 480 window showing a page,
// nothing else. Without arguments the page is one line; with a file it shows
// that file's HTML in a window like the overlay's (frameless, translucent,
// on top), the baseline of the speaking figures.
#include <QApplication>
#include <QFile>
#include <QUrl>
#include <QWebEnginePage>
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
    const QStringList given = app.arguments();
    QWebEngineView view;
    view.resize(320, 480);
    if (given.size() > 1 && !given[1].startsWith(QLatin1String("--"))) {
        QFile file(given[1]);
        if (!file.open(QIODevice::ReadOnly)) return 2;
        view.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
        view.setAttribute(Qt::WA_TranslucentBackground);
        view.page()->setBackgroundColor(Qt::transparent);
        view.setHtml(QString::fromUtf8(file.readAll()), QUrl(QStringLiteral("https://bare.invalid/")));
    } else {
        view.setHtml(QStringLiteral("<!doctype html><html><head><title>bare</title></head>"
                                    "<body><p>A bare page.</p></body></html>"));
    }
    view.show();
    return app.exec();
}
