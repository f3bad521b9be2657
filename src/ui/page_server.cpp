/*
 * Serves the program's pages from Qt resources under their own URL scheme. The scheme is
 * registered first, page_url() builds the addresses to load, and each request then reaches
 * requestStarted(), which has resolve_page_file() turn the address into a resource and a MIME
 * type. An empty resource means there is nothing to serve and the job fails as not found.
 */
#include "ui/page_server.hpp"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace parlo::ui {
namespace {

QByteArray mime_for(const QString& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html"},        {".js", "text/javascript"},   {".mjs", "text/javascript"},
        {".css", "text/css"},          {".png", "image/png"},        {".svg", "image/svg+xml"},
        {".json", "application/json"}, {".ico", "image/x-icon"},     {".woff2", "font/woff2"},
        {".woff", "font/woff"},        {".webp", "image/webp"},      {".map", "application/json"},
    };
    // Each extension includes its dot, so the order of the table does not matter: "a.json" does
    // not end in ".js".
    for (const auto& [ext, type] : types)
        if (path.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return type;
    return "application/octet-stream";
}

}  // namespace

// Qt WebEngine needs custom schemes registered before the application object is created; a later
// call has no effect on the pages.
void register_page_scheme() {
    QWebEngineUrlScheme scheme(page_scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl page_url(bool settings_mode) {
    QUrl url;
    url.setScheme(page_scheme);
    url.setHost(page_host);
    url.setPath("/index.html");
    // The fragment is not part of the path, so both modes load the same index.html.
    if (settings_mode) url.setFragment("settings");
    return url;
}

bool is_own_page(const QUrl& url) {
    return url.scheme() == QLatin1String(page_scheme) && url.host() == QLatin1String(page_host);
}

PageFile resolve_page_file(const QUrl& url) {
    if (!is_own_page(url)) return {};
    // Decoded before the checks below, so "%2e%2e" is seen as ".." and refused, and names with
    // escaped characters match their resources.
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path == "/") path = "/index.html";
    if (path.contains("..") || path.contains('\\')) return {};
    if (path == "/qwebchannel.js") return {":/qtwebchannel/qwebchannel.js", "text/javascript"};
    const QString resource = ":/pages" + path;
    if (!QFile::exists(resource)) return {};
    return {resource, mime_for(path)};
}

void PageServer::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const PageFile file = resolve_page_file(job->requestUrl());
    if (file.resource.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile source(file.resource);
    if (!source.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the body after this function has returned, so the buffer cannot be a local; as
    // a child of the job it is deleted with it.
    auto* body = new QBuffer(job);
    body->setData(source.readAll());
    body->open(QIODevice::ReadOnly);
    job->reply(file.mime, body);
}

}  // namespace parlo::ui
