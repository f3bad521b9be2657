/*
 * Builds the browser profile that every LockedPage shares and decides what a page may load, open
 * or navigate to. Requests pass through RequestGuard to request_allowed(), navigations through
 * acceptNavigationRequest(), and both accept the program's own pages by is_own_page(). New-window
 * requests end in the system opener or nowhere.
 */
#include "ui/web_profile.hpp"

#include <QColor>
#include <QDesktopServices>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include "logging/log.hpp"
#include "ui/page_server.hpp"

namespace parlo::ui {

bool request_allowed(const QUrl& url, bool is_image) {
    if (is_own_page(url)) return true;
    const QString scheme = url.scheme();
    if (scheme == "data" || scheme == "blob") return true;
    // port(443) returns 443 when the address names no port, so an avatar image without one passes
    // and one with :8443 is blocked. The same address is refused when requested as anything but an
    // image.
    return is_image && scheme == "https" && url.host() == QLatin1String(avatar_host) &&
           url.port(443) == 443 && url.userInfo().isEmpty();
}

bool openable_externally(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel");
}

void RequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const bool image = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage;
    if (!request_allowed(info.requestUrl(), image)) info.block(true);
}

QWebEngineProfile* shared_profile() {
    // Built once, on the first call, and never deleted; the scheme handler and the request guard
    // are its children.
    static QWebEngineProfile* profile = [] {
        // Off the record: no cache, cookies or storage on disk.
        auto* p = new QWebEngineProfile();
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->installUrlSchemeHandler(page_scheme, new PageServer(p));
        p->setUrlRequestInterceptor(new RequestGuard(p));
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::ShowScrollBars, true);
        return p;
    }();
    return profile;
}

LockedPage::LockedPage(QObject* parent) : QWebEnginePage(shared_profile(), parent) {
    setBackgroundColor(Qt::transparent);
    connect(this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        // The request is never given a page of its own, so a link that fails this test has no
        // effect.
        if (request.isUserInitiated() && openable_externally(url)) QDesktopServices::openUrl(url);
    });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
}

bool LockedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    // The main-frame argument is ignored, so the same rule holds for embedded frames.
    if (is_own_page(url)) return true;
    PARLO_INFO("parlo_lib::windows", "blocked navigation away from the program's pages");
    return false;
}

}  // namespace parlo::ui
