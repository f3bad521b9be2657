// The General tab's sections as the window builds them: the connect panels,
// Advanced with the credentials, the overlay's options and the layout.
#include "ui/views/copy_field.hpp"
#include "ui/views/look.hpp"
#include "ui/views/settings_choices.hpp"
#include "ui/views/settings_style.hpp"
#include "ui/views/settings_window.hpp"
#include "ui/views/toggle_row.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <string_view>

namespace parlo::ui::views {

namespace {

const QString token_hint = QStringLiteral(
    "A token is already stored, so you shouldn't need to approve the app again unless you click Re-authorize or "
    "Discord rejects it.");

// What the program takes: an application ID of up to 20 digits (the field
// leaves room for blanks pasted around it, which are trimmed) and a secret of
// up to 256 characters.
constexpr int client_id_field_chars = 32;
constexpr int client_secret_chars = 256;

// The kind is kept as a property on the label, and the text "hint" also selects the way the text
// is set. `kind` must not be null, since it is read as a string view.
QLabel* label(const QString& text, const char* kind, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setProperty("kind", kind);
    l->setWordWrap(true);
    if (std::string_view(kind) == "hint") set_hint_text(l, text);
    else l->setText(text);
    return l;
}

// A section: its panel, and the column inside it under its heading, if any.
QFrame* section(QWidget* parent, QVBoxLayout*& column, const QString& heading) {
    // The frame owns the layout handed back through `column`, so the caller adds to it but never
    // deletes it.
    auto* frame = new QFrame(parent);
    frame->setProperty("kind", "section");
    column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(8);
    if (!heading.isEmpty()) {
        QLabel* h = label(heading, "heading", frame);
        h->setAccessibleName(heading);
        column->addWidget(h);
    }
    return frame;
}

// The disclosure triangle beside "Advanced": pointing right when closed, down when open.
QIcon disclosure(bool open) {
    QPixmap pixmap(QSize(24, 24));
    // At a ratio of 2 the 24 by 24 pixels make a 12 by 12 drawing area, which the points below are
    // given in. The ratio has to be set before the painter starts, or the triangle would fill only
    // a quarter of the picture.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(look::rgb(0xdbdee1));
    const QPolygonF right{{2, 1.5}, {10.5, 6}, {2, 10.5}};
    const QPolygonF down{{1.5, 2.5}, {10.5, 2.5}, {6, 10.5}};
    p.drawPolygon(open ? down : right);
    return QIcon(pixmap);
}

}  // namespace

// Sections appear from top to bottom in the order they are added. Both the connect panel and the
// one for copies without a built-in application are created here, and neither is hidden at this
// point.
void SettingsWindow::build_general(QVBoxLayout* column) {
    parts_.connect_panel = build_connect_panel(general_);
    column->addWidget(parts_.connect_panel);

    QVBoxLayout* no_builtin = nullptr;
    parts_.no_builtin_panel = section(general_, no_builtin, QStringLiteral("Connect"));
    no_builtin->addWidget(label(QStringLiteral("This copy of Parlo has no built-in Discord application, so it signs in "
                                               "with your own: enter its Client ID and Client Secret under Advanced "
                                               "below, then click Save and connect."),
                                "hint", parts_.no_builtin_panel));
    column->addWidget(parts_.no_builtin_panel);
    column->addWidget(build_credentials(general_));
    column->addWidget(build_overlay_options(general_));
    column->addWidget(build_layout(general_));

    parts_.notice = label({}, "notice", general_);
    parts_.error = label({}, "error", general_);
    // Both messages start empty and hidden, so they take no room in the column. Their text can be
    // selected with the mouse, to be copied.
    for (QLabel* l : {parts_.notice, parts_.error}) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->hide();
        column->addWidget(l);
    }
    parts_.path_note = label({}, "path", general_);
    // Text given to this label is read as HTML, so characters such as < and & must be escaped to
    // show as themselves.
    parts_.path_note->setTextFormat(Qt::RichText);
    parts_.path_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    parts_.path_note->hide();
    column->addWidget(parts_.path_note);
}

// Called once for the connect panel with `which` 0 and once for the credentials with 1. A widget
// can sit in only one place, so each section gets its own pair, stored under that number, with the
// same actions behind it.
void SettingsWindow::connection_buttons(QWidget* parent, QLayout* row, int which) {
    parts_.disconnect[which] = new QPushButton(QStringLiteral("Disconnect"), parent);
    parts_.reauthorize[which] = new QPushButton(QStringLiteral("Re-authorize"), parent);
    parts_.disconnect[which]->setAccessibleName(QStringLiteral("Disconnect"));
    parts_.reauthorize[which]->setAccessibleName(QStringLiteral("Re-authorize"));
    row->addWidget(parts_.disconnect[which]);
    row->addWidget(parts_.reauthorize[which]);
    connect(parts_.disconnect[which], &QPushButton::clicked, this, [this] {
        // The command answers with a value or an error text, while `done` takes an optional error.
        // Success is therefore turned into an empty optional and a failure into its text; the
        // other connection commands are wrapped the same way.
        run([this](auto done) { actions_.disconnect_discord([done](auto a) { done(a ? std::nullopt : std::optional(a.error())); }); },
            QStringLiteral("Disconnected."), false);
    });
    connect(parts_.reauthorize[which], &QPushButton::clicked, this, [this] {
        run([this](auto done) { actions_.reauthorize_discord([done](auto a) { done(a ? std::nullopt : std::optional(a.error())); }); },
            QStringLiteral("Watch for the approval popup inside Discord."), false, true);
    });
}

QFrame* SettingsWindow::build_connect_panel(QWidget* page) {
    QVBoxLayout* column = nullptr;
    QFrame* frame = section(page, column, QStringLiteral("Connect"));
    column->addWidget(label(QStringLiteral("This copy is already set up to sign in to Discord. Keep the official "
                                           "Discord desktop app running, then click the button. If Discord shows a "
                                           "popup, click Authorize."),
                            "hint", frame));
    // The column's own 8 px are the big button's space above it.
    parts_.connect = new QPushButton(frame);
    parts_.connect->setObjectName(QStringLiteral("connectBig"));
    column->addWidget(parts_.connect);
    // Unlike the Disconnect and Re-authorize buttons, this one exists only once, so it is wired
    // here and not in `connection_buttons`.
    connect(parts_.connect, &QPushButton::clicked, this, [this] {
        run([this](auto done) { actions_.connect_discord([done](auto a) { done(a ? std::nullopt : std::optional(a.error())); }); },
            QStringLiteral("Connecting to Discord… Approve the popup in the Discord app if it appears."), true);
    });
    column->addSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    connection_buttons(frame, row, 0);
    // The stretch takes up the spare width, which keeps the two buttons at the left at their own
    // size.
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(4);
    parts_.token_hint = label(token_hint, "hint", frame);
    column->addWidget(parts_.token_hint);
    return frame;
}

// Everything below the Advanced button goes into `advanced_body`, so showing or hiding that one
// widget opens or closes the whole form.
QFrame* SettingsWindow::build_credentials(QWidget* page) {
    QVBoxLayout* column = nullptr;
    QFrame* frame = section(page, column, {});
    parts_.advanced = new QToolButton(frame);
    parts_.advanced->setObjectName(QStringLiteral("advanced"));
    parts_.advanced->setText(QStringLiteral("Advanced"));
    parts_.advanced->setAccessibleName(QStringLiteral("Advanced"));
    parts_.advanced->setCheckable(true);
    parts_.advanced->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    parts_.advanced->setIcon(disclosure(false));
    parts_.advanced->setIconSize(QSize(12, 12));
    column->addWidget(parts_.advanced, 0, Qt::AlignLeft);

    parts_.advanced_body = new QWidget(frame);
    auto* body = new QVBoxLayout(parts_.advanced_body);
    body->setContentsMargins(0, 4, 0, 0);
    body->setSpacing(8);
    parts_.advanced_hint = label({}, "hint", parts_.advanced_body);
    body->addWidget(parts_.advanced_hint);

    QLabel* id_label = label(QStringLiteral("Client ID"), "field", parts_.advanced_body);
    parts_.client_id = new QLineEdit(parts_.advanced_body);
    parts_.client_id->setMaxLength(client_id_field_chars);
    parts_.client_id->setAccessibleName(QStringLiteral("Client ID"));
    id_label->setBuddy(parts_.client_id);
    body->addWidget(id_label);
    body->addWidget(parts_.client_id);

    QLabel* secret_label = label(QStringLiteral("Client Secret"), "field", parts_.advanced_body);
    parts_.secret = new QLineEdit(parts_.advanced_body);
    parts_.secret->setMaxLength(client_secret_chars);
    parts_.secret->setEchoMode(QLineEdit::Password);
    parts_.secret->setAccessibleName(QStringLiteral("Client Secret"));
    secret_label->setBuddy(parts_.secret);
    parts_.show_secret = new QPushButton(QStringLiteral("Show"), parts_.advanced_body);
    parts_.show_secret->setAccessibleName(QStringLiteral("Show the Client Secret"));
    auto* secret_row = new QHBoxLayout;
    secret_row->setSpacing(8);
    secret_row->addWidget(parts_.secret, 1);
    secret_row->addWidget(parts_.show_secret);
    body->addWidget(secret_label);
    body->addLayout(secret_row);
    // The field's echo mode is the only record of whether the secret is shown. It is read before
    // it is changed, so the button's text and accessible name always offer the opposite of the new
    // state.
    connect(parts_.show_secret, &QPushButton::clicked, this, [this] {
        const bool shown = parts_.secret->echoMode() == QLineEdit::Normal;
        parts_.secret->setEchoMode(shown ? QLineEdit::Password : QLineEdit::Normal);
        parts_.show_secret->setText(shown ? QStringLiteral("Show") : QStringLiteral("Hide"));
        parts_.show_secret->setAccessibleName(shown ? QStringLiteral("Show the Client Secret")
                                                    : QStringLiteral("Hide the Client Secret"));
    });
    // `textChanged` also fires when the program fills the field, so the window is refreshed in
    // both cases. `textEdited` below fires only for the user's own edits, so a `setText` on the
    // secret doesn't mark it as edited.
    connect(parts_.client_id, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(parts_.secret, &QLineEdit::textEdited, this, [this] { secret_edited_ = true; });
    // Return in either field does the same as a click on the submit button.
    for (QLineEdit* field : {parts_.client_id, parts_.secret})
        connect(field, &QLineEdit::returnPressed, this, [this] { save(); });

    parts_.redirect_uri = new CopyField(
        QStringLiteral("Redirect URI (register under OAuth2 → Redirects; used only if token exchange needs it)"),
        parts_.advanced_body);
    parts_.rpc_origin = new CopyField(QStringLiteral("RPC Origin (only needed for the WebSocket fallback)"),
                                      parts_.advanced_body);
    body->addSpacing(4);
    body->addWidget(parts_.redirect_uri);
    body->addWidget(parts_.rpc_origin);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    parts_.submit = new QPushButton(parts_.advanced_body);
    parts_.submit->setProperty("kind", "primary");
    connect(parts_.submit, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(parts_.submit);
    connection_buttons(parts_.advanced_body, row, 1);
    row->addStretch(1);
    body->addSpacing(4);
    body->addLayout(row);
    // A second label with the same text as in the connect panel, because a widget has only one
    // parent.
    parts_.own_token_hint = label(token_hint, "hint", parts_.advanced_body);
    body->addWidget(parts_.own_token_hint);
    column->addWidget(parts_.advanced_body);

    // `toggled` fires for a click as well as for a `setChecked` that changes the state, so the
    // icon and the body follow the button however it is opened.
    connect(parts_.advanced, &QToolButton::toggled, this, [this](bool open) {
        parts_.advanced->setIcon(disclosure(open));
        parts_.advanced_body->setVisible(open);
    });
    // The button starts unchecked and sends no signal for that, so the body is hidden by hand to
    // match the closed triangle.
    parts_.advanced_body->hide();
    return frame;
}

QFrame* SettingsWindow::build_overlay_options(QWidget* page) {
    QVBoxLayout* column = nullptr;
    QFrame* frame = section(page, column, QStringLiteral("Overlay"));
    auto* slider_row = new QHBoxLayout;
    QLabel* opacity_label = label(QStringLiteral("Opacity"), "field", frame);
    parts_.opacity_value = label({}, "value", frame);
    parts_.opacity_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    slider_row->addWidget(opacity_label, 1);
    slider_row->addWidget(parts_.opacity_value);
    column->addLayout(slider_row);
    // In steps of five percent: each step of the slider is one.
    parts_.opacity = new QSlider(Qt::Horizontal, frame);
    // With steps of five percent the slider runs from 4 to 20, meaning 20 to 100 percent, and a
    // page step of 2 moves it by 10 percent. The range is set before the handler is connected, so
    // lifting the slider's initial 0 to 4 doesn't send an opacity.
    parts_.opacity->setRange(20 / opacity_step, 100 / opacity_step);
    parts_.opacity->setPageStep(2);
    parts_.opacity->setAccessibleName(QStringLiteral("Opacity"));
    opacity_label->setBuddy(parts_.opacity);
    column->addWidget(parts_.opacity);
    connect(parts_.opacity, &QSlider::valueChanged, this, [this](int step) {
        const int value = step * opacity_step;
        // `valueChanged` also fires when the program moves the slider. A value the settings
        // already hold ends here, so showing the stored opacity doesn't send it back as a new
        // command. Step 15, for example, is 75 percent and passes only if the settings hold
        // something else.
        if (settings_ && settings_->settings.opacity == value) return;
        // Stored before the refresh, so the window is refreshed with the new value without waiting
        // for the answer. The largest value is 100, which fits the eight bits.
        if (settings_) settings_->settings.opacity = std::uint8_t(value);
        refresh();
        if (!actions_.set_opacity) return;
        actions_.set_opacity(value, [this](std::expected<storage::SettingsView, QString> a) {
            if (!a) set_error(a.error());
        });
    });
    column->addSpacing(4);

    for (std::size_t i = 0; i < overlay_toggles().size(); ++i) {
        QCheckBox* box = ToggleRow::add(frame, column);
        parts_.toggles.push_back(box);
        // `clicked` comes only from the user, so a `setChecked` from the program doesn't call
        // `flip`. The handler keeps the position by value, and the boxes are stored in the table's
        // order, so `i` means the same entry in both.
        connect(box, &QCheckBox::clicked, this, [this, i] { flip(i); });
    }
    column->addSpacing(4);
    column->addWidget(label(QStringLiteral("When click-through is on, mouse clicks pass through into the game. "
                                           "Left-click and right-click at the same time while the cursor is over the "
                                           "overlay to toggle it back off. The tray icon can also turn it off or open "
                                           "Settings. Closing the overlay window hides it to the tray; choose Quit in "
                                           "the tray to exit."),
                            "hint", frame));
    parts_.launch_hint = label({}, "hint", frame);
    column->addWidget(parts_.launch_hint);
    return frame;
}

QFrame* SettingsWindow::build_layout(QWidget* page) {
    QVBoxLayout* column = nullptr;
    QFrame* frame = section(page, column, QStringLiteral("Layout"));
    for (const LayoutFlag& flag : layout_flags()) {
        QCheckBox* box = ToggleRow::add(frame, column);
        ToggleRow::set_text_of(box, flag.text);
        parts_.layout_flags.push_back(box);
        // `flag` is captured by reference, which holds after this method returns because the table
        // is static. The pointer to the box is copied.
        connect(box, &QCheckBox::clicked, this, [this, &flag, box] {
            // Qt has already flipped the box when `clicked` arrives, so it is set back to the
            // stored option. If `only_speaking` is false, a click checks the box, this line
            // unchecks it, and the next asks for true. Before any options are known, the box ends
            // up unchecked and nothing is asked for.
            box->setChecked(options_ && (*options_).*flag.field);
            if (options_) change_layout({{flag.key, !((*options_).*flag.field)}});
        });
    }
    QLabel* sizes_label = label(QStringLiteral("Row size"), "field", frame);
    sizes_label->setStyleSheet(QStringLiteral("font-weight: 500; color: #f2f3f5"));
    column->addSpacing(4);
    column->addWidget(sizes_label);
    auto* sizes = new QHBoxLayout;
    sizes->setSpacing(16);
    // The group allows one checked size at a time. It is not a widget, so it takes no place in the
    // layout, and the frame owns it.
    auto* group = new QButtonGroup(frame);
    for (std::uint8_t size : storage::row_sizes) {
        // Only "%1" is replaced and the lone percent sign stays, so a size of 90 would read "90
        // %".
        const QString text = QStringLiteral("%1 %").arg(size);
        auto* radio = new QRadioButton(text, frame);
        radio->setAccessibleName(QStringLiteral("Row size %1").arg(text));
        group->addButton(radio);
        parts_.row_sizes.push_back(radio);
        sizes->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, size] {
            refresh_layout();
            // Clicking the size already in use asks for nothing, and neither does a click before
            // the options are known.
            if (options_ && options_->size != size) change_layout({{"size", size}});
        });
    }
    sizes->addStretch(1);
    column->addLayout(sizes);
    parts_.layout_error = label({}, "error", frame);
    // Hidden until there is a failure to show, so the section ends right after the row sizes.
    parts_.layout_error->hide();
    column->addWidget(parts_.layout_error);
    return frame;
}

}  // namespace parlo::ui::views
