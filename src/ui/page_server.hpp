#pragma once
// Serves the program's own pages from memory under the scheme "parlo":
// parlo://app/index.html and its assets come from the resources compiled
// into the program, parlo://app/qwebchannel.js is Qt's WebChannel client.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace parlo::ui {

inline constexpr const char* page_scheme = "parlo";
inline constexpr const char* page_host = "app";

// Registers the scheme; must run before the QApplication is created.
void register_page_scheme();

// parlo://app/index.html, with "#settings" for the settings window.
QUrl page_url(bool settings_mode);

// True for an address of the program's own pages.
bool is_own_page(const QUrl& url);

// The resource path and MIME type for a page address; an empty path when
// the address names nothing the program serves (other host, "..", missing).
struct PageFile {
    QString resource;
    QByteArray mime;
};
PageFile resolve_page_file(const QUrl& url);

class PageServer : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace parlo::ui
