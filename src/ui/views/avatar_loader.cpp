/*
 * Loads members' pictures on demand and reports through changed when one arrives or is given up. A
 * request looks in the cache first, and a miss may start a fetch whose reply is decoded, cached
 * and announced. A failure runs the fetch once more with the fallback address, still filed under
 * the member's own address. sources_ holds the state of each address, which stops repaints from
 * starting the same download twice.
 */
#include "ui/views/avatar_loader.hpp"

#include "ui/views/avatar_address.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace parlo::ui::views {

// A manager created here is a child of the loader and is deleted with it.
AvatarLoader::AvatarLoader(QNetworkAccessManager* network, AvatarLimits limits, QObject* parent)
    : QObject(parent),
      network_(network ? network : new QNetworkAccessManager(this)),
      limits_(limits),
      cache_(limits.max_count, limits.max_bytes) {}

// The key joins the three fields avatar_url reads, so a changed avatar gets a new entry. The
// returned reference lasts only until a later call empties the map.
const AvatarLoader::Address& AvatarLoader::address_of(const discord::overlay::OverlayUser& user) const {
    std::string key = user.id + '/' + user.avatar.value_or("") + '/' + user.discriminator;
    if (addresses_.size() > 4096) addresses_.clear();
    auto found = addresses_.find(key);
    if (found == addresses_.end()) {
        QUrl url = avatar_url(user);
        QString text = url.toString();
        found = addresses_.emplace(std::move(key), Address{std::move(url), std::move(text)}).first;
    }
    return found->second;
}

// Returns an image of its own, which stays valid if the cache later drops the picture.
std::optional<QImage> AvatarLoader::picture(const discord::overlay::OverlayUser& user, std::int64_t ms) {
    if (const AvatarPicture* p = loaded(user)) return p->frame_at(ms);
    return std::nullopt;
}

// The pointer leads into the cache, so use it before another picture is stored.
const AvatarPicture* AvatarLoader::loaded(const discord::overlay::OverlayUser& user) {
    const Address& a = address_of(user);
    const QUrl address = a.url;
    const QString& key = a.text;
    if (const AvatarPicture* picture = cache_.get(key)) return picture;
    const auto found = sources_.find(key);
    // A Loading address is left to finish, and a Failed one is not asked for again while its entry
    // remains.
    if (found == sources_.end() || found->state == State::Ready) {
        // New, or its picture left the cache: fetched again.
        fetch(address, found == sources_.end() ? address : found->url);
    }
    return nullptr;
}

bool AvatarLoader::failed(const discord::overlay::OverlayUser& user) const {
    const auto found = sources_.find(address_of(user).text);
    return found != sources_.end() && found->state == State::Failed;
}

// The default limits start the clearing above 4 * 256 + 64 = 1088 addresses. Loading entries stay
// because finished looks them up.
void AvatarLoader::fetch(const QUrl& address, const QUrl& url) {
    // What is known of addresses stays bounded too: the settled ones go
    // (and are asked for again should they come back).
    if (std::size_t(sources_.size()) > 4 * limits_.max_count + 64)
        sources_.removeIf([](const auto& entry) { return entry.value().state != State::Loading; });
    Source& source = sources_[address.toString()];
    source.url = url;
    if (!is_avatar_address(url)) {
        // Never asked for: only Discord's image host is.
        fail(address, url);
        return;
    }
    source.state = State::Loading;
    QNetworkRequest request(url);
    // Under this policy Qt holds a redirect until redirectAllowed is emitted, which gives the
    // handler below its say.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(15'000);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        // A redirect is followed only to the same host over HTTPS.
        if (is_avatar_address(to)) emit reply->redirectAllowed();
        else reply->abort();
    });
    // Counts the bytes that really arrive. An abort still ends in finished, as an error, and so
    // leads to the fallback.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, max = limits_.max_download](qint64 received, qint64) {
        if (received > max) reply->abort();
    });
    // With this as context, the connection ends if the loader is destroyed before the reply.
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] { finished(reply, address); });
}

std::optional<AvatarPicture> AvatarLoader::decode(const QByteArray& bytes) const {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(64);  // megabytes: a hostile header cannot ask for more
    // Taken from the header, so large pictures can be scaled while decoding: 512 x 256 becomes 128
    // x 64 with a side of 128.
    const QSize size = reader.size();
    const bool shrink = size.isValid() && (size.width() > limits_.side || size.height() > limits_.side);
    const QSize target = shrink ? size.scaled(limits_.side, limits_.side, Qt::KeepAspectRatio) : QSize();
    AvatarPicture picture;
    std::size_t bytes_so_far = 0;
    while (picture.frames.size() < limits_.max_frames) {
        if (shrink) reader.setScaledSize(target);
        QImage frame = reader.read();
        if (frame.isNull()) break;
        // Catches pictures whose size the reader could not tell beforehand.
        if (frame.width() > limits_.side || frame.height() > limits_.side)
            frame = frame.scaled(limits_.side, limits_.side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        bytes_so_far += std::size_t(frame.sizeInBytes());
        // By default a quarter is 4 MiB, and a 128 x 128 frame takes 65536 bytes, so such an
        // animation keeps 64 frames. The first frame is kept whatever its size.
        if (bytes_so_far > limits_.max_bytes / 4 && !picture.frames.isEmpty()) break;  // one picture, a quarter of the cache
        const int delay = reader.nextImageDelay();
        picture.frames.push_back(std::move(frame));
        // A delay of 10 becomes 20, and a missing or zero one 100, so the animation's total length
        // is always above zero.
        picture.delays_ms.push_back(delay > 0 ? std::max(delay, 20) : 100);
        if (!reader.supportsAnimation() || !reader.canRead()) break;
    }
    if (picture.frames.isEmpty()) return std::nullopt;
    return picture;
}

void AvatarLoader::finished(QNetworkReply* reply, const QUrl& address) {
    // Deferred, because the reply is still emitting the signal that led here.
    reply->deleteLater();
    const QString key = address.toString();
    const auto found = sources_.find(key);
    if (found == sources_.end()) return;
    const QUrl url = found->url;
    // A reply without an HTTP status gives 0, which the range check refuses.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<AvatarPicture> picture;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        picture = decode(reply->read(limits_.max_download + 1));
    if (!picture) {
        fail(address, url);
        return;
    }
    found->state = State::Ready;
    // Stored before changed is emitted, so a slot that asks again finds the picture.
    cache_.put(key, std::move(*picture));
    emit changed(address);
}

// An address gets at most two tries: when the fallback itself fails, or was the member's address
// already, the state becomes Failed and the letter disc takes over.
void AvatarLoader::fail(const QUrl& address, const QUrl& url) {
    const QUrl fallback = fallback_avatar_url();
    if (url != fallback) {
        fetch(address, fallback);
        return;
    }
    sources_[address.toString()].state = State::Failed;
    emit changed(address);
}

}  // namespace parlo::ui::views
