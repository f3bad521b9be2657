/*
 * Builds the settings window and keeps its widgets in step with the state it holds: the settings,
 * the connection status and message, the layout options and whether a sign-in action is running.
 * The setters store new state and then call refresh or refresh_layout, which rewrite the widgets
 * from it. Changes by the user leave through the callbacks in actions_, and their answers come
 * back through those same setters, so a widget shows what was accepted and not merely what was
 * clicked. Saving credentials goes through run, which marks the window busy and shows the outcome
 * as a notice or an error.
 */
#include "ui/views/settings_window.hpp"

#include "storage/start_at_login.hpp"
#include "ui/views/copy_field.hpp"
#include "ui/views/join_history_tab.hpp"
#include "ui/views/look.hpp"
#include "ui/views/settings_choices.hpp"
#include "ui/views/settings_style.hpp"
#include "ui/views/settings_texts.hpp"
#include "ui/views/toggle_row.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

const QString readme_section = QStringLiteral("Use your own Discord application");

// A property the style sheet reads changed: the widget takes its new look.
void restyle(QWidget* w, const char* name, const QVariant& value) {
    // Skips the repolish when nothing changed, as refresh calls this on every pass.
    if (w->property(name) == value) return;
    w->setProperty(name, value);
    // Qt does not match property selectors again when a dynamic property changes; taking the style
    // off and putting it back makes it do so.
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// A hyphen holds on to what follows it (a word joiner): a name never breaks at one.
QString unbroken(QString text) { return text.replace(QLatin1Char('-'), QStringLiteral("-\u2060")); }

QString path_note_html(const QString& folder) {
    // A folder may break after each separator (a zero-width space), a file name never.
    QString path = unbroken(folder.toHtmlEscaped());
    // Both separators are handled, so Windows and Unix paths wrap alike. This runs after escaping,
    // which is harmless to it because HTML entities contain neither slash nor backslash.
    path.replace(QLatin1Char('/'), QStringLiteral("/\u200b")).replace(QLatin1Char('\\'), QStringLiteral("\\\u200b"));
    const auto code = [](const QString& text) {
        return QStringLiteral("<span style=\"font-family: 'DejaVu Sans Mono', monospace; font-size: 12px; color: #f2f3f5\">%1</span>")
            .arg(unbroken(text));
    };
    // All five texts go into a single arg() call on purpose. With chained calls, a folder named
    // "%2" would be taken for a placeholder by the next one.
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
    // The content follows the width of the view, which lets the labels wrap; with the horizontal
    // bar off, anything wider would be cut.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    scroll->setWidget(content);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(content);
    // In a wider window the layout centres the page: 840 pixels of content width leave 100 on
    // either side.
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
    // Connected only after the tabs are added, because the first addTab already makes a tab
    // current and emits this signal. show_tab would then run before general_ and the history tab
    // exist.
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

    // Settings that change inside the history tab come back through set_settings, so the rest of
    // the window sees them too.
    parts_.history = new JoinHistoryTab(actions_, [this](const storage::SettingsView& s) { set_settings(s); }, page);
    parts_.history->hide();
    column->addWidget(parts_.history);
    column->addStretch(1);

    setStyleSheet(settings_style_sheet());
    // A style set on a widget is not passed on to its children, so each one gets it here. The loop
    // reaches only widgets that exist by now; one created later has to be given the style itself.
    // setStyle does not take ownership, so style_ must outlive them all.
    for (QWidget* w : findChildren<QWidget*>()) w->setStyle(style_.get());
    // Both passes need every part to be built, and fill the window with defaults while no settings
    // or options have arrived.
    refresh();
    refresh_layout();
}

SettingsWindow::~SettingsWindow() {
    // The children use the style: they go first.
    const QObjectList kids = children();
    // Members are destroyed before QWidget's own destructor deletes the children, so style_ would
    // be gone too early without this. The loop runs over a copy because each delete takes the
    // child out of children().
    for (QObject* child : kids)
        if (child->isWidgetType()) delete child;
}

// Takes the whole view as the new truth: the Client ID field is overwritten even if it was edited,
// unlike the secret. The fields are filled before refresh, which reads the Client ID field to
// decide whether the submit button is enabled.
void SettingsWindow::set_settings(const storage::SettingsView& settings) {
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
        // Worked out before given_ is reset, as it reads the flag stored there. If a
        // re-authorization ended at Connected without a message and Connected then arrives with
        // one, that message replaces the notice. For a plain save that ended at Connecting, the
        // move to Connected just removes the notice.
        const bool kept = given_->reauthorize && status_ == OverlayStatus::Connected && message_ && !message_->empty();
        // From here on status changes leave the notice alone, so a kept message stays until
        // another action clears or replaces it.
        given_.reset();
        set_notice(kept ? std::optional(QString::fromStdString(*message_)) : std::nullopt);
    }
    refresh();
}

// Without a folder the note is hidden and its old text is left in place.
void SettingsWindow::set_config_folder(std::optional<QString> folder) {
    parts_.path_note->setVisible(folder.has_value());
    if (!folder) return;
    parts_.path_note->setText(path_note_html(*folder));
    // The spoken name is the same sentence without the tags and without the invisible break marks,
    // which a screen reader might stumble over.
    parts_.path_note->setAccessibleName(
        parts_.path_note->text().remove(QRegularExpression(QStringLiteral("<[^>]*>"))).remove(QChar(0x200b)).remove(QChar(0x2060)));
}

// Only the layout controls depend on these options, so the full refresh is not needed.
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

// Selecting another tab takes two passes: the first moves the tab bar, whose signal calls this
// again with a matching index, and the second shows the page. Returning after the first keeps the
// history from loading twice. Asking for the history tab while it is already up skips the first
// pass and reloads the list.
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

// Rewrites the controls from the stored state and can be called at any time after construction. It
// only reads the Client ID field and does not touch the secret, so typing survives a status
// change.
void SettingsWindow::refresh() {
    // The status line.
    parts_.status->setText(settings_status_text(status_, message_));
    // This property selects the colour rules for QLabel#status in the style sheet, so the status
    // names have to match the ones written there.
    restyle(parts_.status, "status", QString::fromUtf8(discord::overlay::status_text(status_).data()));

    // Which way to sign in: a copy without a built-in application opens Advanced.
    const bool built_in = settings_ && settings_->has_builtin_credentials;
    // Advanced is opened or closed only when the answer changes. Doing it on every pass would undo
    // the user's own click at the next status update.
    if (built_in_shown_ != built_in) {
        built_in_shown_ = built_in;
        parts_.advanced->setChecked(!built_in);
    }
    // Before any settings arrive both panels stay hidden, since it is not yet known which one
    // applies.
    parts_.connect_panel->setVisible(built_in);
    parts_.no_builtin_panel->setVisible(settings_ && !built_in);
    const bool has_token = settings_ && settings_->has_token;
    parts_.token_hint->setVisible(has_token);
    parts_.own_token_hint->setVisible(!built_in && has_token);
    // The second pair is shown only without built-in credentials, while both pairs are disabled
    // together during an action.
    for (QPushButton* b : {parts_.disconnect[1], parts_.reauthorize[1]}) b->setVisible(!built_in);
    for (int i = 0; i < 2; ++i) {
        parts_.disconnect[i]->setEnabled(!busy_);
        parts_.reauthorize[i]->setEnabled(!busy_);
    }
    const ButtonState connect = connect_button_state(status_, busy_);
    parts_.connect->setText(connect.label);
    parts_.connect->setAccessibleName(connect.label);
    parts_.connect->setEnabled(connect.enabled);
    // Uses the text in the field and not the stored setting, so the button follows what has been
    // typed at the time of the refresh.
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
    // An empty value, or no settings yet, shows the fallback address.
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
        // Moving the slider from code must not look like the user dragging it, so its signals are
        // held back until the end of this block. The slider counts steps, not percent: with a step
        // of 5, an opacity of 85 would be position 17.
        const QSignalBlocker quiet(parts_.opacity);
        parts_.opacity->setValue(opacity / opacity_step);
    }
    // parts_.toggles runs parallel to overlay_toggles(): the same index has to mean the same
    // option in both, and in flip as well.
    for (std::size_t i = 0; i < overlay_toggles().size(); ++i) {
        const OverlayToggle& option = overlay_toggles()[i];
        // An option with no text of its own is the start-at-login one, whose label is held in
        // launch_label_ and can be replaced later.
        const QString text = option.text.isEmpty() ? launch_label_ : option.text;
        ToggleRow::set_text_of(parts_.toggles[i], text);
        parts_.toggles[i]->setChecked(settings_ ? option.checked(settings_->settings) : option.fallback);
    }
    set_hint_text(parts_.launch_hint, QStringLiteral("%1 registers Parlo in your user startup list. Combined with “Only show "
                                               "overlay while Discord is running,” it stays in the tray until Discord "
                                               "is open, then connects and shows the overlay automatically.")
                                    .arg(launch_label_));
}

// Without options every control here is disabled and unchecked, so a default is not mistaken for a
// stored choice.
void SettingsWindow::refresh_layout() {
    for (std::size_t i = 0; i < layout_flags().size(); ++i) {
        parts_.layout_flags[i]->setEnabled(options_.has_value());
        parts_.layout_flags[i]->setChecked(options_ && (*options_).*layout_flags()[i].field);
    }
    // Buttons and storage::row_sizes share their order; the index links a button to its size.
    for (std::size_t i = 0; i < parts_.row_sizes.size(); ++i) {
        QRadioButton* radio = parts_.row_sizes[i];
        radio->setEnabled(options_.has_value());
        const bool on = options_ && options_->size == storage::row_sizes[i];
        // Exclusive buttons only let go of their check when another takes it.
        radio->setAutoExclusive(false);
        radio->setChecked(on);
        // Switched back on so that a click on one size clears the others again.
        radio->setAutoExclusive(true);
    }
}

// Asks for the opposite of the stored value. The click has already changed the box, refresh puts
// it back, and a successful answer changes it through set_settings. After a failure the box simply
// keeps its old state and a warning is logged.
void SettingsWindow::flip(std::size_t toggle) {
    refresh();  // the box shows what the settings say, and changes once they do
    if (!settings_) return;
    const OverlayToggle& option = overlay_toggles()[toggle];
    const bool now = option.checked(settings_->settings);
    const auto answered = [this, key = option.key](std::expected<storage::SettingsView, QString> a) {
        if (a) set_settings(*a);
        else qWarning("%s failed", key);
    };
    // The case numbers are positions in overlay_toggles(), so reordering that list means
    // reordering these cases. An action that was not supplied is skipped.
    switch (toggle) {
    case 0: if (actions_.set_keep_names_visible) actions_.set_keep_names_visible(!now, answered); break;
    case 1: if (actions_.set_pinned) actions_.set_pinned(!now, answered); break;
    case 2: if (actions_.set_click_through) actions_.set_click_through(!now, answered); break;
    // This option is a choice of side shown as a check box: on stands for Right, so turning it off
    // asks for Left.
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

// The earlier error goes away as soon as a new change is tried. On success the controls are filled
// from the options in the answer, not from the requested changes.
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
    // The same test that disables the button, repeated so that a save started by other means obeys
    // it too.
    if (!submit_button_state(busy_, built_in, parts_.client_id->text()).enabled) return;
    // Both values are copied now, as the fields may change before the answer comes. The ID loses
    // surrounding spaces, while the secret is taken exactly as typed.
    const std::string id = parts_.client_id->text().trimmed().toStdString();
    const std::string secret = parts_.secret->text().toStdString();
    run(
        [this, id, secret](auto done) {
            // Two steps in a row: connecting starts only after the save succeeded. If connecting
            // fails, its error is shown but the credentials remain saved.
            actions_.save_credentials(id, secret, [this, done](std::expected<storage::SettingsView, QString> saved) {
                if (!saved) return done(saved.error());
                // Has to come before set_settings, which would otherwise treat the secret as still
                // being typed and not show the saved one.
                secret_edited_ = false;
                set_settings(*saved);
                actions_.connect_discord([done](auto a) { done(a ? std::nullopt : std::optional(a.error())); });
            });
        },
        QStringLiteral("Saved. Connecting to Discord…"), true);
}

// Runs one action at a time from the buttons' point of view: busy_ disables them until work calls
// the function it is handed. Every path through work has to call it, with no value for success or
// an error text, or the buttons stay disabled.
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
            // Remembers the status as it is at success, not at the start, so set_status can tell
            // when things have moved on from the moment the notice describes.
            given_ = Given{status_, message_, reauthorize};
            set_notice(notice);
        }
        // Comes after busy_ is cleared, on both outcomes, so that the buttons become usable again.
        refresh();
    });
}

// No text hides the label, so it leaves no empty coloured box. given_ is left alone; callers that
// want the notice to end with the next status change set it themselves.
void SettingsWindow::set_notice(std::optional<QString> text) {
    parts_.notice->setText(text.value_or(QString()));
    parts_.notice->setVisible(text.has_value());
}

void SettingsWindow::set_error(std::optional<QString> text) {
    parts_.error->setText(text.value_or(QString()));
    parts_.error->setVisible(text.has_value());
}

}  // namespace parlo::ui::views
