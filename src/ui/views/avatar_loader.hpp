#pragma once
// Fetches the members' pictures from Discord's image host (and nowhere
// else), decodes them (WebP through Qt's image-format plugins) and keeps them
// in a bounded cache. A member whose picture does not load gets Discord's
// default avatar once, and when that fails too the letter disc.
#include "discord/overlay/overlay_state.hpp"
#include "ui/views/avatar_cache.hpp"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

class QNetworkAccessManager;
class QNetworkReply;

namespace parlo::ui::views {

struct AvatarLimits {
    std::size_t max_count = 256;
    std::size_t max_bytes = 16u << 20;      // decoded pixels
    qint64 max_download = 2 << 20;          // one picture's bytes on the wire
    int side = 128;                          // pictures are kept at most this large
    int max_frames = 120;                    // of a moving picture (the rest are left out)
};

class AvatarLoader : public QObject {
    Q_OBJECT
public:
    // Uses `network` (not owned) when given, else a manager of its own.
    explicit AvatarLoader(QNetworkAccessManager* network = nullptr, AvatarLimits limits = {}, QObject* parent = nullptr);

    // The member's picture when it is here (a moving one as it is `ms` into
    // its animation); none while it loads (it is asked for on the first
    // call) and when no picture could be had (draw the letter disc then:
    // `failed` says which).
    std::optional<QImage> picture(const discord::overlay::OverlayUser& user, std::int64_t ms = 0);
    // The picture whole, when it is here.
    const AvatarPicture* loaded(const discord::overlay::OverlayUser& user);
    bool failed(const discord::overlay::OverlayUser& user) const;

signals:
    // A picture arrived or failed for the members of this address.
    void changed(const QUrl& address);

private:
    enum class State { Loading, Ready, Failed };
    struct Source {
        QUrl url;          // what is being fetched now (the address or the fallback)
        State state = State::Loading;
    };
    void fetch(const QUrl& address, const QUrl& url);
    void finished(QNetworkReply* reply, const QUrl& address);
    void fail(const QUrl& address, const QUrl& url);
    std::optional<AvatarPicture> decode(const QByteArray& bytes) const;
    // The member's address, kept so a repaint does not build it again.
    struct Address {
        QUrl url;
        QString text;
    };
    const Address& address_of(const discord::overlay::OverlayUser& user) const;

    QNetworkAccessManager* network_;
    AvatarLimits limits_;
    AvatarCache cache_;
    QHash<QString, Source> sources_;  // by the member's own address
    mutable std::unordered_map<std::string, Address> addresses_;
};

}  // namespace parlo::ui::views
