#include "ui/views/settings_window.hpp"

#include "storage/start_at_login.hpp"
#include "ui/views/copy_field.hpp"
#include "ui/views/join_history_tab.hpp"
#include "ui/views/look.hpp"
#include "ui/views/settings_style.hpp"
#include "ui/views/settings_texts.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace parlo::ui::views {

using discord::overlay::OverlayStatus;

namespace {

const QString token_hint = QStringLiteral(
    "A token is already stored, so you shouldn't need to approve the app again unless you click Re-authorize or "
    "Discord rejects it.");
const QString readme_section = QStringLiteral("Use your own Discord application");
// What the program takes: an application ID of up to 20 digits (the field
// leaves room for blanks pasted around it, which are trimmed) and a secret of
// up to 256 characters.
constexpr int client_id_field_chars = 32;
constexpr int client_secret_chars = 256;
constexpr int opacity_step = 5;

QLabel* label(const QString& text, const char* kind, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setProperty("kind", kind);
    l->setWordWrap(true);
    if (std::string_view(kind) == "hint") set_hint_text(l, text);
    else l->setText(text);
    return l;
}

// A check box and its text beside it, which wraps as it needs (a check
// box's own text never does); a click on the text is a click on the box,
// which the text names.
class ToggleRow : public QWidget {
public:
    explicit ToggleRow(QWidget* parent) : QWidget(parent), box_(new QCheckBox(this)), text_(new QLabel(this)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        text_->setWordWrap(true);
        text_->setBuddy(box_);
        text_->installEventFilter(this);
        row->addWidget(box_, 0, Qt::AlignTop);
        row->addWidget(text_, 1);
    }
    QCheckBox* box() const { return box_; }
    void set_text(const QString& text) {
        text_->setText(text);
        box_->setAccessibleName(text);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == text_ && e->type() == QEvent::MouseButtonRelease && box_->isEnabled()) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton && text_->rect().contains(me->position().toPoint())) {
                box_->setFocus(Qt::MouseFocusReason);
                box_->click();
                return true;
            }
        }
        return QWidget::eventFilter(watched, e);
    }

private:
    QCheckBox* box_;
    QLabel* text_;
};

QCheckBox* check_box(QWidget* parent, QBoxLayout* into) {
    auto* row = new ToggleRow(parent);
    into->addWidget(row);
    return row->box();
}

void set_box_text(QCheckBox* box, const QString& text) { static_cast<ToggleRow*>(box->parentWidget())->set_text(text); }

QFrame* section(QWidget* parent, QVBoxLayout*& column, const QString& heading) {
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

// A property the style sheet reads changed: the widget takes its new look.
void restyle(QWidget* w, const char* name, const QVariant& value) {
    if (w->property(name) == value) return;
    w->setProperty(name, value);
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// The disclosure triangle beside "Advanced": pointing right when closed, down when open.
QIcon disclosure(bool open) {
    QPixmap pixmap(QSize(24, 24));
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

struct ToggleSpec {
    const char* key;
    QString text;  // empty: the start-at-login option's own name
    bool (*checked)(const storage::Settings&);
    bool fallback;
};

const std::array<ToggleSpec, 6> toggle_specs{{
    {"set_keep_names_visible", QStringLiteral("Keep names fully visible (only the rest of the overlay fades)"),
     [](const storage::Settings& s) { return s.keep_names_visible; }, false},
    {"set_pinned", QStringLiteral("Pin the overlay (hides the move handle so the window stays put)"),
     [](const storage::Settings& s) { return s.pinned; }, false},
    {"set_click_through",
     QStringLiteral("Click-through (mouse clicks pass through the overlay into the game or app below)"),
     [](const storage::Settings& s) { return s.click_through; }, false},
    {"set_alignment", QStringLiteral("Align the member list to the right (name, then avatar)"),
     [](const storage::Settings& s) { return s.alignment == storage::Alignment::Right; }, false},
    {"set_launch_at_startup", QString(), [](const storage::Settings& s) { return s.launch_at_startup; }, true},
    {"set_only_show_while_discord_running", QStringLiteral("Only show overlay while Discord is running"),
     [](const storage::Settings& s) { return s.only_show_while_discord_running; }, true},
}};

struct LayoutFlag {
    const char* key;
    QString text;
    bool storage::ViewOptions::*field;
};

const std::array<LayoutFlag, 5> layout_flags{{
    {"only_speaking", QStringLiteral("Only show members while they speak (silent rows fade out after a moment)"),
     &storage::ViewOptions::only_speaking},
    {"horizontal", QStringLiteral("Horizontal strip (members side by side, growing from the aligned side)"),
     &storage::ViewOptions::horizontal},
    {"hide_me", QStringLiteral("Hide my own row"), &storage::ViewOptions::hide_me},
    {"only_in_voice", QStringLiteral("Only while in a voice channel"), &storage::ViewOptions::only_in_voice},
    {"reduce_motion", QStringLiteral("Reduce motion"), &storage::ViewOptions::reduce_motion},
}};

QString path_note_html(const QString& folder) {
    // A folder may break after each separator (a zero-width space), a file name never.
    QString path = folder.toHtmlEscaped();
    path.replace(QLatin1Char('/'), QStringLiteral("/\u200b")).replace(QLatin1Char('\\'), QStringLiteral("\\\u200b"));
    const auto code = [](const QString& text) {
        return QStringLiteral("<span style=\"font-family: 'DejaVu Sans Mono', monospace; font-size: 12px; color: #f2f3f5\">%1</span>")
            .arg(text);
    };
    return QStringLiteral("Config is stored in %1 as %2 and %3. Connection logs go to %4 in the same folder. "
                          "Join history is saved as %5 when logging is enabled.")
        .arg(code(path), code(QStringLiteral("settings.json")), code(QStringLiteral("token.json")),
             code(QStringLiteral("parlo.log")), code(QStringLiteral("join-history.json")));
}

}  // namespace

SettingsWindow::SettingsWindow(SettingsActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), style_(std::make_unique<SettingsStyle>()),
      launch_label_(QString::fromUtf8(storage::start_at_login_label())) {
    setWindowTitle(QStringLiteral("Parlo Settings"));
    setAccessibleName(QStringLiteral("Parlo Settings"));
    setFont(look::font(13, 400));
    resize(560, 900);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setAccessibleName(QStringLiteral("Parlo Settings"));
    scroll->setFocusPolicy(Qt::NoFocus);  // the focus moves through the controls, which it scrolls to
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    scroll->setWidget(content);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(content);
    page->setMaximumWidth(640);
    centre->addWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 24, 28, 40);
    column->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Parlo Settings"), page);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    column->addSpacing(8);
    parts_.status = new QLabel(page);
    parts_.status->setObjectName(QStringLiteral("status"));
    parts_.status->setWordWrap(true);
    parts_.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(parts_.status);
    column->addSpacing(20);

    // The tabs: one shown at a time; the arrow keys move between them.
    auto* tabs = new QFrame(page);
    tabs->setObjectName(QStringLiteral("tabs"));
    auto* tab_row = new QHBoxLayout(tabs);
    tab_row->setContentsMargins(4, 4, 4, 4);
    parts_.tabs = new QTabBar(tabs);
    parts_.tabs->setAccessibleName(QStringLiteral("Settings sections"));
    parts_.tabs->setExpanding(true);
    parts_.tabs->setDrawBase(false);
    parts_.tabs->setFocusPolicy(Qt::StrongFocus);
    parts_.tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    parts_.tabs->addTab(QStringLiteral("General"));
    parts_.tabs->addTab(QStringLiteral("Join History"));
    tab_row->addWidget(parts_.tabs);
    connect(parts_.tabs, &QTabBar::currentChanged, this,
            [this](int index) { show_tab(index == 1 ? Tab::JoinHistory : Tab::General); });
    column->addWidget(tabs);
    column->addSpacing(16);

    general_ = new QWidget(page);
    auto* general_column = new QVBoxLayout(general_);
    general_column->setContentsMargins(0, 0, 0, 0);
    general_column->setSpacing(16);
    build_general(general_column);
    column->addWidget(general_);

    parts_.history = new JoinHistoryTab(actions_, [this](const storage::SettingsView& s) { set_settings(s); }, page);
    parts_.history->hide();
    column->addWidget(parts_.history);
    column->addStretch(1);

    setStyleSheet(settings_style_sheet());
    for (QWidget* w : findChildren<QWidget*>()) w->setStyle(style_.get());
    refresh();
    refresh_layout();
}

SettingsWindow::~SettingsWindow() {
    // The children use the style: they go first.
    const QObjectList kids = children();
    for (QObject* child : kids)
        if (child->isWidgetType()) delete child;
}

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
    for (QLabel* l : {parts_.notice, parts_.error}) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->hide();
        column->addWidget(l);
    }
    parts_.path_note = label({}, "path", general_);
    parts_.path_note->setTextFormat(Qt::RichText);
    parts_.path_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    parts_.path_note->hide();
    column->addWidget(parts_.path_note);
}

void SettingsWindow::connection_buttons(QWidget* parent, QLayout* row, int which) {
    parts_.disconnect[which] = new QPushButton(QStringLiteral("Disconnect"), parent);
    parts_.reauthorize[which] = new QPushButton(QStringLiteral("Re-authorize"), parent);
    parts_.disconnect[which]->setAccessibleName(QStringLiteral("Disconnect"));
    parts_.reauthorize[which]->setAccessibleName(QStringLiteral("Re-authorize"));
    row->addWidget(parts_.disconnect[which]);
    row->addWidget(parts_.reauthorize[which]);
    connect(parts_.disconnect[which], &QPushButton::clicked, this, [this] {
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
    column->addSpacing(8);
    parts_.connect = new QPushButton(frame);
    parts_.connect->setObjectName(QStringLiteral("connectBig"));
    column->addWidget(parts_.connect);
    connect(parts_.connect, &QPushButton::clicked, this, [this] {
        run([this](auto done) { actions_.connect_discord([done](auto a) { done(a ? std::nullopt : std::optional(a.error())); }); },
            QStringLiteral("Connecting to Discord… Approve the popup in the Discord app if it appears."), true);
    });
    column->addSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    connection_buttons(frame, row, 0);
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(4);
    parts_.token_hint = label(token_hint, "hint", frame);
    column->addWidget(parts_.token_hint);
    return frame;
}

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
    connect(parts_.show_secret, &QPushButton::clicked, this, [this] {
        const bool shown = parts_.secret->echoMode() == QLineEdit::Normal;
        parts_.secret->setEchoMode(shown ? QLineEdit::Password : QLineEdit::Normal);
        parts_.show_secret->setText(shown ? QStringLiteral("Show") : QStringLiteral("Hide"));
        parts_.show_secret->setAccessibleName(shown ? QStringLiteral("Show the Client Secret")
                                                    : QStringLiteral("Hide the Client Secret"));
    });
    connect(parts_.client_id, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(parts_.secret, &QLineEdit::textEdited, this, [this] { secret_edited_ = true; });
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
    parts_.own_token_hint = label(token_hint, "hint", parts_.advanced_body);
    body->addWidget(parts_.own_token_hint);
    column->addWidget(parts_.advanced_body);

    connect(parts_.advanced, &QToolButton::toggled, this, [this](bool open) {
        parts_.advanced->setIcon(disclosure(open));
        parts_.advanced_body->setVisible(open);
    });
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
    parts_.opacity->setRange(20 / opacity_step, 100 / opacity_step);
    parts_.opacity->setPageStep(2);
    parts_.opacity->setAccessibleName(QStringLiteral("Opacity"));
    opacity_label->setBuddy(parts_.opacity);
    column->addWidget(parts_.opacity);
    connect(parts_.opacity, &QSlider::valueChanged, this, [this](int step) {
        const int value = step * opacity_step;
        if (settings_ && settings_->settings.opacity == value) return;
        if (settings_) settings_->settings.opacity = std::uint8_t(value);
        refresh();
        if (!actions_.set_opacity) return;
        actions_.set_opacity(value, [this](std::expected<storage::SettingsView, QString> a) {
            if (!a) set_error(a.error());
        });
    });
    column->addSpacing(4);

    for (std::size_t i = 0; i < toggle_specs.size(); ++i) {
        QCheckBox* box = check_box(frame, column);
        parts_.toggles.push_back(box);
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
    for (const LayoutFlag& flag : layout_flags) {
        QCheckBox* box = check_box(frame, column);
        set_box_text(box, flag.text);
        parts_.layout_flags.push_back(box);
        connect(box, &QCheckBox::clicked, this, [this, &flag, box] {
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
    auto* group = new QButtonGroup(frame);
    for (std::uint8_t size : storage::row_sizes) {
        const QString text = QStringLiteral("%1 %").arg(size);
        auto* radio = new QRadioButton(text, frame);
        radio->setAccessibleName(QStringLiteral("Row size %1").arg(text));
        group->addButton(radio);
        parts_.row_sizes.push_back(radio);
        sizes->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, size] {
            refresh_layout();
            if (options_ && options_->size != size) change_layout({{"size", size}});
        });
    }
    sizes->addStretch(1);
    column->addLayout(sizes);
    parts_.layout_error = label({}, "error", frame);
    parts_.layout_error->hide();
    column->addWidget(parts_.layout_error);
    return frame;
}

void SettingsWindow::set_settings(const storage::SettingsView& settings) { apply_settings(settings); }

void SettingsWindow::apply_settings(const storage::SettingsView& settings) {
    settings_ = settings;
    parts_.client_id->setText(QString::fromStdString(settings.settings.client_id));
    // A secret being typed stays until it is saved.
    if (!secret_edited_) parts_.secret->setText(QString::fromStdString(settings.settings.client_secret));
    parts_.history->set_settings(settings_);
    refresh();
}

void SettingsWindow::set_status(OverlayStatus status, std::optional<std::string> message) {
    status_ = status;
    message_ = std::move(message);
    // A notice says what an action just did; once the status moves on, the
    // status line tells the rest. A re-authorization that ended signed in as
    // before keeps saying why, as the status line drops that text at the
    // channel's next change.
    if (given_ && (given_->status != status_ || given_->message != message_)) {
        const bool kept = given_->reauthorize && status_ == OverlayStatus::Connected && message_ && !message_->empty();
        given_.reset();
        set_notice(kept ? std::optional(QString::fromStdString(*message_)) : std::nullopt);
    }
    refresh();
}

void SettingsWindow::set_config_folder(std::optional<QString> folder) {
    parts_.path_note->setVisible(folder.has_value());
    if (!folder) return;
    parts_.path_note->setText(path_note_html(*folder));
    parts_.path_note->setAccessibleName(parts_.path_note->text().remove(QRegularExpression(QStringLiteral("<[^>]*>"))).remove(QChar(0x200b)));
}

void SettingsWindow::set_view_options(const storage::ViewOptions& options) {
    options_ = options;
    refresh_layout();
}

void SettingsWindow::set_join_history(const storage::JoinHistory& entries) { parts_.history->set_entries(entries); }

void SettingsWindow::show_error(const QString& text) { set_error(text); }

void SettingsWindow::set_start_at_login_label(const QString& label) {
    launch_label_ = label;
    refresh();
}

void SettingsWindow::show_tab(Tab tab) {
    const int index = tab == Tab::General ? 0 : 1;
    if (parts_.tabs->currentIndex() != index) {
        parts_.tabs->setCurrentIndex(index);  // which comes back here
        return;
    }
    tab_ = tab;
    general_->setVisible(tab == Tab::General);
    parts_.history->setVisible(tab == Tab::JoinHistory);
    // The list is asked for anew each time its tab comes up.
    if (tab == Tab::JoinHistory) parts_.history->load();
}

void SettingsWindow::refresh() {
    // The status line.
    parts_.status->setText(settings_status_text(status_, message_));
    restyle(parts_.status, "status", QString::fromUtf8(discord::overlay::status_text(status_).data()));

    // Which way to sign in: a copy without a built-in application opens Advanced.
    const bool built_in = settings_ && settings_->has_builtin_credentials;
    if (built_in_shown_ != built_in) {
        built_in_shown_ = built_in;
        parts_.advanced->setChecked(!built_in);
    }
    parts_.connect_panel->setVisible(built_in);
    parts_.no_builtin_panel->setVisible(settings_ && !built_in);
    const bool has_token = settings_ && settings_->has_token;
    parts_.token_hint->setVisible(has_token);
    parts_.own_token_hint->setVisible(!built_in && has_token);
    for (QPushButton* b : {parts_.disconnect[1], parts_.reauthorize[1]}) b->setVisible(!built_in);
    for (int i = 0; i < 2; ++i) {
        parts_.disconnect[i]->setEnabled(!busy_);
        parts_.reauthorize[i]->setEnabled(!busy_);
    }
    const ButtonState connect = connect_button_state(status_, busy_);
    parts_.connect->setText(connect.label);
    parts_.connect->setAccessibleName(connect.label);
    parts_.connect->setEnabled(connect.enabled);
    const ButtonState submit = submit_button_state(busy_, built_in, parts_.client_id->text());
    parts_.submit->setText(submit.label);
    parts_.submit->setAccessibleName(submit.label);
    parts_.submit->setEnabled(submit.enabled);

    set_hint_text(parts_.advanced_hint, 
        built_in ? QStringLiteral("Leave these blank to keep using the built-in credentials. Filling them in overrides "
                                  "the built-in values on this computer only.")
                 : QStringLiteral("These values come from the Discord Developer Portal. They are saved on this "
                                  "computer in the app config folder. The README's section “%1” has the portal "
                                  "steps.")
                       .arg(readme_section));
    parts_.client_id->setPlaceholderText(built_in ? QStringLiteral("Leave blank to use the built-in Client ID")
                                                  : QStringLiteral("Application ID from the Developer Portal"));
    parts_.secret->setPlaceholderText(built_in ? QStringLiteral("Leave blank to use the built-in sign-in")
                                               : QStringLiteral("OAuth2 client secret"));
    const auto or_default = [](const std::string& v, const char* fallback) {
        return v.empty() ? QString::fromUtf8(fallback) : QString::fromStdString(v);
    };
    parts_.redirect_uri->set_value(or_default(settings_ ? settings_->redirect_uri : std::string(), "http://localhost"));
    parts_.rpc_origin->set_value(or_default(settings_ ? settings_->rpc_origin : std::string(), "https://localhost"));

    // The overlay's options: their defaults until settings come.
    const int opacity = settings_ ? settings_->settings.opacity : 100;
    parts_.opacity_value->setText(QStringLiteral("%1%").arg(opacity));
    parts_.opacity->setAccessibleDescription(QStringLiteral("%1%").arg(opacity));
    {
        const QSignalBlocker quiet(parts_.opacity);
        parts_.opacity->setValue(opacity / opacity_step);
    }
    for (std::size_t i = 0; i < toggle_specs.size(); ++i) {
        const ToggleSpec& spec = toggle_specs[i];
        const QString text = spec.text.isEmpty() ? launch_label_ : spec.text;
        set_box_text(parts_.toggles[i], text);
        parts_.toggles[i]->setChecked(settings_ ? spec.checked(settings_->settings) : spec.fallback);
    }
    set_hint_text(parts_.launch_hint, QStringLiteral("%1 registers Parlo in your user startup list. Combined with “Only show "
                                               "overlay while Discord is running,” it stays in the tray until Discord "
                                               "is open, then connects and shows the overlay automatically.")
                                    .arg(launch_label_));
}

void SettingsWindow::refresh_layout() {
    for (std::size_t i = 0; i < layout_flags.size(); ++i) {
        parts_.layout_flags[i]->setEnabled(options_.has_value());
        parts_.layout_flags[i]->setChecked(options_ && (*options_).*layout_flags[i].field);
    }
    for (std::size_t i = 0; i < parts_.row_sizes.size(); ++i) {
        QRadioButton* radio = parts_.row_sizes[i];
        radio->setEnabled(options_.has_value());
        const bool on = options_ && options_->size == storage::row_sizes[i];
        // Exclusive buttons only let go of their check when another takes it.
        radio->setAutoExclusive(false);
        radio->setChecked(on);
        radio->setAutoExclusive(true);
    }
}

void SettingsWindow::flip(std::size_t toggle) {
    refresh();  // the box shows what the settings say, and changes once they do
    if (!settings_) return;
    const ToggleSpec& spec = toggle_specs[toggle];
    const bool now = spec.checked(settings_->settings);
    const auto answered = [this, key = spec.key](std::expected<storage::SettingsView, QString> a) {
        if (a) apply_settings(*a);
        else qWarning("%s failed", key);
    };
    switch (toggle) {
    case 0: if (actions_.set_keep_names_visible) actions_.set_keep_names_visible(!now, answered); break;
    case 1: if (actions_.set_pinned) actions_.set_pinned(!now, answered); break;
    case 2: if (actions_.set_click_through) actions_.set_click_through(!now, answered); break;
    case 3:
        if (actions_.set_alignment)
            actions_.set_alignment(now ? storage::Alignment::Left : storage::Alignment::Right, answered);
        break;
    case 4: if (actions_.set_launch_at_startup) actions_.set_launch_at_startup(!now, answered); break;
    case 5:
        if (actions_.set_only_show_while_discord_running) actions_.set_only_show_while_discord_running(!now, answered);
        break;
    default: break;
    }
}

void SettingsWindow::change_layout(const nlohmann::json& changes) {
    parts_.layout_error->hide();
    if (!actions_.set_view_options) return;
    actions_.set_view_options(changes, [this](std::expected<storage::ViewOptions, QString> a) {
        if (a) {
            set_view_options(*a);
            return;
        }
        parts_.layout_error->setText(a.error());
        parts_.layout_error->show();
    });
}

void SettingsWindow::save() {
    const bool built_in = settings_ && settings_->has_builtin_credentials;
    if (!submit_button_state(busy_, built_in, parts_.client_id->text()).enabled) return;
    const std::string id = parts_.client_id->text().trimmed().toStdString();
    const std::string secret = parts_.secret->text().toStdString();
    run(
        [this, id, secret](auto done) {
            actions_.save_credentials(id, secret, [this, done](std::expected<storage::SettingsView, QString> saved) {
                if (!saved) return done(saved.error());
                secret_edited_ = false;
                apply_settings(*saved);
                actions_.connect_discord([done](auto a) { done(a ? std::nullopt : std::optional(a.error())); });
            });
        },
        QStringLiteral("Saved. Connecting to Discord…"), true);
}

void SettingsWindow::run(std::function<void(std::function<void(std::optional<QString>)>)> work, QString notice,
                         bool clear_notice, bool reauthorize) {
    busy_ = true;
    set_error(std::nullopt);
    if (clear_notice) set_notice(std::nullopt);
    refresh();
    work([this, notice, reauthorize](std::optional<QString> error) {
        busy_ = false;
        if (error) {
            set_error(*error);
        } else {
            given_ = Given{status_, message_, reauthorize};
            set_notice(notice);
        }
        refresh();
    });
}

void SettingsWindow::set_notice(std::optional<QString> text) {
    parts_.notice->setText(text.value_or(QString()));
    parts_.notice->setVisible(text.has_value());
}

void SettingsWindow::set_error(std::optional<QString> text) {
    parts_.error->setText(text.value_or(QString()));
    parts_.error->setVisible(text.has_value());
}

}  // namespace parlo::ui::views
