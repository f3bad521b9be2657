#pragma once
// The one browser profile every web view of the program shares, locked down
// to the program's own pages: nothing is stored on disk, the only remote
// content allowed is Discord's avatar images over HTTPS, and pages may not
// navigate anywhere else.
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

class QWebEngineProfile;

namespace parlo::ui {

// Extra Chromium switches given to every web view of the process.
inline constexpr const char* chromium_switches =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--enable-features=NetworkServiceInProcess2 --js-flags=--lite-mode --disable-gpu --in-process-gpu";

// The host the pages may load avatar images from.
inline constexpr const char* avatar_host = "cdn.discordapp.com";

// Whether a sub-resource request may leave the page: own pages, inline data,
// and images from Discord's content host over HTTPS.
bool request_allowed(const QUrl& url, bool is_image);

// Addresses the system opener may receive from a page: web, mail and phone.
bool openable_externally(const QUrl& url);

QWebEngineProfile* shared_profile();

class RequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// A page that only ever shows the program's own pages. New-window requests
// (target=_blank, Ctrl/Shift-click) for web, mail and phone links go to the
// system opener instead.
class LockedPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit LockedPage(QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
};

}  // namespace parlo::ui
