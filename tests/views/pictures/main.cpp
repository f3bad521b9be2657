// Draws the overlay in the states the pages' pictures show, at twice the
// size, onto a dark backdrop, as PNG files in the folder given (default
// build/native-pictures), to be looked at beside the pages' pictures.
#include "../fixture.hpp"
#include "ui/views/settings_window.hpp"
#include "ui/views/user_card.hpp"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QSlider>

#include <cstdio>

using namespace parlo::ui::views;
using namespace parlo::ui::views::testing;

namespace {

// Both save functions write here, so main sets it and creates the folder before the first picture.
QString folder;

// Lays the overlay's picture over a gradient, so that its see-through places show as they would on
// a desktop, and prints the path of the file.
void save(Overlay& o, const char* name) {
    o.settle();
    const QImage overlay = o.shot();
    QImage out(overlay.size(), QImage::Format_ARGB32);
    // The image is sized in device pixels, but with the ratio set the painter works in logical
    // ones. At a ratio of 2 a window of 320 by 480 gives an image of 640 by 960, and the gradient
    // ends at 960 / 2 = 480. Without the ratio, the overlay would be drawn at half size in one
    // corner.
    out.setDevicePixelRatio(overlay.devicePixelRatio());
    QPainter p(&out);
    QLinearGradient back(0, 0, 0, out.height() / out.devicePixelRatio());
    back.setColorAt(0, QColor(0x26, 0x3a, 0x4c));
    back.setColorAt(1, QColor(0x4a, 0x33, 0x22));
    // This size is in device pixels, so at a ratio of 2 it is larger than the canvas; the painter
    // cuts off what is outside.
    p.fillRect(QRectF(0, 0, out.width(), out.height()), back);
    p.drawImage(0, 0, overlay);
    // The painter has to be finished with the image before the image is saved.
    p.end();
    const QString path = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    out.save(path);
    std::printf("%s\n", path.toUtf8().constData());
}

// The same for an ordinary widget, which paints its own background and needs no backdrop. The size
// is in logical pixels, so the file comes out twice as large.
void save(QWidget& w, QSize size, const char* name) {
    w.resize(size);
    w.show();
    // Lets the show and resize events run, so that the layout is done before the widget is
    // grabbed.
    QCoreApplication::processEvents();
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();  // as a pointer user sees it
    const QString path = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    w.grab().save(path);
    std::printf("%s\n", path.toUtf8().constData());
}

// The settings window in the states of the settings page's pictures.
void settings_pictures() {
    using parlo::storage::JoinKind;
    const auto connected = [](SettingsWindow& w) {
        w.set_status(parlo::discord::overlay::OverlayStatus::Connected, std::nullopt);
        w.set_config_folder(QStringLiteral("/home/you/.config/com.tamber.parlo"));
        w.set_start_at_login_label(QStringLiteral("Launch at Windows startup"));
        w.set_view_options({});
    };
    {
        SettingsWindow w{SettingsActions{}};
        auto view = settings_with([](parlo::storage::Settings&) {});
        view.has_token = true;
        w.set_settings(view);
        connected(w);
        save(w, QSize(560, 1406), "settings-general");
    }
    {
        SettingsWindow w{SettingsActions{}};
        auto view = settings_with([](parlo::storage::Settings& s) { s.join_history_enabled = true; });
        w.set_settings(view);
        connected(w);
        // A fixed local time keeps the picture the same whenever it is drawn. The entries add
        // minutes to 4:22, so the last one, 39 minutes on, reads 5:01.
        const std::int64_t at = QDateTime(QDate(2024, 1, 1), QTime(4, 22)).toMSecsSinceEpoch();
        const auto entry = [&](const char* id, JoinKind kind, const char* name, int minutes) {
            return parlo::storage::JoinHistoryEntry{id, kind, std::nullopt, name, std::uint64_t(at + minutes * 60'000), {}};
        };
        w.set_join_history({entry("1", JoinKind::Channel, "Joined Late Night Raid", 0), entry("2", JoinKind::Join, "Ana", 1),
                            entry("3", JoinKind::Join, "Ben", 12), entry("4", JoinKind::Leave, "Eve", 30),
                            entry("5", JoinKind::Join, "Dana Whitfield-Okonkwo the Third", 39)});
        w.show_tab(SettingsWindow::Tab::JoinHistory);
        save(w, QSize(560, 900), "settings-join-history");
    }
    {
        SettingsWindow w{SettingsActions{}};
        auto view = settings_with([](parlo::storage::Settings&) {}, false);
        view.has_builtin_credentials = false;
        w.set_settings(view);
        // This window is not connected, so it repeats the other settings here instead of using the
        // helper above, which would set the status to Connected.
        w.set_status(parlo::discord::overlay::OverlayStatus::Idle, std::nullopt);
        w.set_config_folder(QStringLiteral("/home/you/.config/com.tamber.parlo"));
        w.set_start_at_login_label(QStringLiteral("Launch at Windows startup"));
        w.set_view_options({});
        save(w, QSize(560, 1640), "settings-own-credentials");  // taller: the no-built-in panel comes first
    }
}

// Five members with a mix of marks. The user's own id is set as well, so that the pictures with
// hide me have a row to leave out.
OverlayState members() {
    auto ana = member("101", "Ana", {.speaking = true});
    auto eve = member("102", "Eve");
    auto ben = member("103", "Ben", {.muted = true});
    auto cid = member("104", "Cid", {.deafened = true, .server_muted = true});
    auto dana = member("105", "Dana Whitfield-Okonkwo the Third", {.speaking = true});
    auto you = member("106", "You");
    OverlayState s = in_channel({ana, ben, cid, dana, you});
    s.me_id = "106";
    return s;
}

// Join and leave marks come from the difference between two states of one channel, so a single
// state could not show them. View options are set before this call where a picture needs them.
void with_members(Overlay& o, parlo::storage::SettingsView settings) {
    o.model.set_settings(settings);
    OverlayState s = members();
    o.model.set_state(s);
    // Eve joins, Ben leaves: both marked.
    s.users.insert(s.users.begin() + 1, member("102", "Eve"));
    auto ben = s.users[2];
    // Ben was at index 1, and Eve's insertion there has moved him to 2. The second state is Ana,
    // Eve, Cid, Dana, You, while the overlay still keeps a leaving row for Ben.
    s.users.erase(s.users.begin() + 2);
    o.model.set_state(s);
}

}  // namespace

int main(int argc, char** argv) {
    // Both variables must be set before the QApplication is made, as it reads them when it starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argv, so the first argument left is
    // the folder. A relative path counts from the directory the program is run in.
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/native-pictures");
    QDir().mkpath(folder);
    const auto plain = settings_with([](parlo::storage::Settings&) {});
    settings_pictures();

    {
        Overlay o;
        with_members(o, plain);
        save(o, "overlay-members");
        right_click(o.view, o.view.pill_rect("104").center() - QPoint(20, 0));
        o.advance(200);
        if (UserCard* card = o.view.card()) {
            // The last item is clicked to bring in the slider. The wait below ends when neither
            // the card nor the slider's parent has a graphics effect, so the picture does not
            // catch them half way in.
            card->items().back()->click();
            // Once it has come in.
            wait_until([&] { return !card->graphicsEffect() && !card->slider()->parentWidget()->graphicsEffect(); });
        }
        save(o, "overlay-user-card");
    }
    {
        Overlay o;
        o.model.set_settings(plain);
        o.model.set_state({});
        save(o, "overlay-idle");
    }
    {
        Overlay o;
        o.model.set_settings(settings_with([](auto& s) { s.alignment = parlo::storage::Alignment::Right; }));
        // Right-to-left names, a very long one and a short one stand together in a right-aligned
        // list, where text direction and alignment are easily confused.
        o.model.set_state(in_channel({member("1", "محمد عبد الرحمن", {.speaking = true}),
                                      member("2", "Bartholomew Longname-Fitzgerald the Magnificent"),
                                      member("3", "שרה כהן", {.muted = true}), member("4", "Ana")},
                                     "1", "Squad"));
        save(o, "overlay-names-rtl-long-right");
    }
    {
        Overlay o(QSize(560, 150));
        o.model.set_settings(plain);
        parlo::storage::ViewOptions v;
        v.horizontal = true;
        o.model.set_view_options(v);
        with_members(o, plain);
        save(o, "overlay-layout-horizontal");
    }
    {
        // The window grows with the content: 150 percent of 320 by 480 is 480 by 720. The picture
        // at 75 percent uses 240 by 360 in the same way.
        Overlay o(QSize(480, 720));
        parlo::storage::ViewOptions v;
        v.size = 150;
        v.hide_me = true;
        o.model.set_view_options(v);
        with_members(o, plain);
        save(o, "overlay-layout-size-150-hide-me");
    }
    {
        Overlay o;
        parlo::storage::ViewOptions v;
        v.only_speaking = true;
        o.model.set_view_options(v);
        with_members(o, plain);
        // Two seconds are past the 1.5 s after which a silent member goes quiet, but short of the
        // half minute a join stays marked and the minute for a leave. Cid and You are gone, while
        // Eve and Ben still show beside the two who speak.
        o.advance(2000);
        save(o, "overlay-layout-only-speaking");
    }
    {
        Overlay o;
        with_members(o, settings_with([](auto& s) {
            s.alignment = parlo::storage::Alignment::Right;
            s.click_through = true;
        }));
        o.model.click_through_toast(true);
        save(o, "overlay-right-click-through");
    }
    const auto right = settings_with([](auto& s) { s.alignment = parlo::storage::Alignment::Right; });
    // The same eight members are drawn in a strip with each alignment, so the two files can be
    // compared directly.
    for (bool to_right : {false, true}) {
        Overlay o(QSize(640, 150));
        o.model.set_settings(to_right ? right : plain);
        o.model.set_view_options({.horizontal = true});
        std::vector<OverlayUser> eight;
        // The name is part of the id, which keeps the ids distinct. Ana and Eve speak, picked by
        // their first letter.
        for (const char* n : {"Ana", "Ben", "Cid", "Dana", "Eve", "Finn", "Gus", "Hana"})
            eight.push_back(member(std::string("2") + n, n, {.speaking = n[0] == 'A' || n[0] == 'E'}));
        o.model.set_state(in_channel(eight));
        save(o, to_right ? "overlay-strip-eight-right" : "overlay-strip-eight");
    }
    {
        Overlay o(QSize(420, 112));
        o.model.set_view_options({.horizontal = true});
        with_members(o, right);
        save(o, "overlay-layout-horizontal-right");
    }
    {
        Overlay o(QSize(240, 360));
        o.model.set_view_options({.size = 75});
        with_members(o, plain);
        save(o, "overlay-layout-size-75");
    }
    {
        Overlay o(QSize(560, 300));
        // The same layout in a window much wider than its rows, where right alignment shows
        // clearly.
        o.model.set_view_options({.only_speaking = true});
        with_members(o, right);
        o.advance(2000);
        save(o, "overlay-only-speaking-right-wide");
    }
    {
        Overlay o;
        o.model.set_view_options({.hide_me = true});
        o.model.set_settings(plain);
        // The only member is the user, so hide me leaves no rows and the picture shows the note in
        // the empty panel.
        OverlayState alone = in_channel({member("106", "You")});
        alone.me_id = "106";
        o.model.set_state(alone);
        save(o, "overlay-hide-me-alone");
    }
    return 0;
}
