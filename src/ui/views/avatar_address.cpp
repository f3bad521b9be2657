/*
 * Works out which picture address belongs to a member, checks addresses before they are fetched,
 * and builds the letter disc for members without a picture. An own avatar is used only with a
 * numeric id of at most 20 digits; otherwise the discriminator or the id picks a default one.
 */
#include "ui/views/avatar_address.hpp"

#include <QTextBoundaryFinder>

#include <cstdint>

namespace parlo::ui::views {
namespace {

QString cdn(const QString& path) { return QStringLiteral("https://") + QLatin1String(avatar_host) + path; }

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A discriminator other than "0" gives 0 to 4, and an id gives 0 to 5. An unusable id gives 0.
int default_avatar_index(const discord::overlay::OverlayUser& user) {
    const std::string& disc = user.discriminator;
    if (!disc.empty() && disc != "0") {
        // The leading decimal digits, modulo 5, taken digit by digit so any length works.
        int rem = 0;
        for (char c : disc) {
            if (c < '0' || c > '9') break;
            // For "1234" the remainder goes 1, 2, 3, 4, which matches 1234 % 5 = 4.
            rem = (rem * 10 + (c - '0')) % 5;
        }
        return rem;
    }
    if (!all_digits(user.id) || user.id.size() > 20) return 0;
    std::uint64_t id = 0;
    for (char c : user.id) {
        const std::uint64_t digit = std::uint64_t(c - '0');
        // Tested before multiplying, so the sum cannot wrap. After 1844674407370955161, a last
        // digit of 5 still fits and a 6 returns 0.
        if (id > (UINT64_MAX - digit) / 10) return 0;  // above 2^64 - 1
        id = id * 10 + digit;
    }
    // Drops the low 22 bits first: id 41943040 becomes 10, and 10 % 6 gives picture 4.
    return int((id >> 22) % 6);
}

}  // namespace

QUrl default_avatar_url(int index) { return QUrl(cdn(QStringLiteral("/embed/avatars/%1.png").arg(index))); }

QUrl fallback_avatar_url() { return default_avatar_url(0); }

QUrl avatar_url(const discord::overlay::OverlayUser& user) {
    // Only a Discord id goes into the member's own address.
    if (user.avatar && !user.avatar->empty() && all_digits(user.id) && user.id.size() <= 20) {
        const QByteArray id = QByteArray::fromStdString(user.id);
        // Encoded so that a "/" or "?" in the hash cannot change the path or start a query.
        const QByteArray hash = QUrl::toPercentEncoding(QString::fromStdString(*user.avatar));
        const bool animated = user.avatar->starts_with("a_");
        QUrl url(cdn(QStringLiteral("/avatars/%1/%2.webp").arg(QString::fromLatin1(id), QString::fromLatin1(hash))),
                 QUrl::StrictMode);
        url.setQuery(animated ? QStringLiteral("size=128&animated=true") : QStringLiteral("size=128"));
        return url;
    }
    return default_avatar_url(default_avatar_index(user));
}

// port(443) returns 443 when the address names no port, so both spellings pass.
bool is_avatar_address(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && url.host() == QLatin1String(avatar_host) &&
           url.port(443) == 443 && url.userInfo().isEmpty();
}

QString shown_name(const discord::overlay::OverlayUser& user) {
    return QString::fromStdString(user.display_name.empty() ? user.username : user.display_name);
}

LetterDisc letter_disc(const discord::overlay::OverlayUser& user) {
    const QString name = shown_name(user).trimmed();
    QString letter;
    if (!name.isEmpty()) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
        const qsizetype end = graphemes.toNextBoundary();
        const QString first = name.left(end > 0 ? end : 1);
        int points = 0;
        // Counts code points while i walks UTF-16 units: a surrogate pair adds two units but one
        // point, so the limit never splits a pair.
        for (qsizetype i = 0; i < first.size() && points < letter_max_code_points; ++i, ++points) {
            letter += first[i];
            if (first[i].isHighSurrogate() && i + 1 < first.size()) letter += first[++i];
        }
        letter = letter.toUpper();
    }
    if (letter.isEmpty()) letter = QStringLiteral("?");
    // FNV-1a over the id's UTF-16 units: nearby ids still land on different hues.
    std::uint32_t hash = 0x811c9dc5u;
    for (QChar c : QString::fromStdString(user.id)) hash = (hash ^ c.unicode()) * 0x01000193u;
    // Only the id counts, so a new name keeps the colour. An empty id leaves the starting value,
    // 2166136261, whose remainder 61 gives hue 61/360.
    return {letter, QColor::fromHslF(float(hash % 360) / 360.0f, 0.45f, 0.42f)};
}

}  // namespace parlo::ui::views
