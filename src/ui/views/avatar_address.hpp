#pragma once
// Where a member's picture comes from: Discord's image host over HTTPS (the
// member's own avatar, else one of Discord's default avatars), and the letter
// disc drawn when no picture loads.
#include "discord/overlay/overlay_state.hpp"

#include <QColor>
#include <QString>
#include <QUrl>

namespace parlo::ui::views {

inline constexpr const char* avatar_host = "cdn.discordapp.com";

// The member's avatar ("a_" hashes are animated and ask for the moving
// picture) when their id is a Discord id, else the default avatar their
// discriminator or id picks.
QUrl avatar_url(const discord::overlay::OverlayUser& user);
QUrl default_avatar_url(int index);
// Tried once when the member's own picture does not load.
QUrl fallback_avatar_url();

// The only addresses a picture is ever fetched from: HTTPS on the image host,
// its usual port, no user name.
bool is_avatar_address(const QUrl& url);

// The first character of the name (one grapheme, at most a few code points of
// it, so a pile of combining marks stays on the disc) on a colour that
// follows from the member's id.
struct LetterDisc {
    QString letter;
    QColor colour;
};
inline constexpr int letter_max_code_points = 8;  // a letter with its accents, an emoji sequence
LetterDisc letter_disc(const discord::overlay::OverlayUser& user);

// The name a row shows: the display name, else the user name.
QString shown_name(const discord::overlay::OverlayUser& user);

}  // namespace parlo::ui::views
