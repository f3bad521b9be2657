// The settings window: signing in either way and the notices that give way
// to the status, the credential fields, the copy fields, the overlay's
// options and layout, the join history, the keyboard and the look.
#include "fixture.hpp"
#include "settings_fake.hpp"
#include "storage/start_at_login.hpp"
#include "ui/views/copy_field.hpp"
#include "ui/views/join_history_tab.hpp"
#include "ui/views/look.hpp"
#include "ui/views/settings_texts.hpp"
#include "ui/views/settings_window.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

namespace parlo::ui::views {
namespace {

using namespace testing;
using discord::overlay::OverlayStatus;
using nlohmann::json;

const QString folder_text =
    QStringLiteral("Config is stored in /home/you/.config/com.tamber.parlo as settings.json and token.json. Connection "
                   "logs go to parlo.log in the same folder. Join history is saved as join-history.json when logging "
                   "is enabled.");

// Signed in through the built-in application. The client id and secret keep their defaults, which
// is why a save from this view sends two empty strings.
storage::SettingsView built_in_view() {
    storage::SettingsView v;
    v.has_credentials = true;
    v.has_builtin_credentials = true;
    v.has_token = true;
    return v;
}

// No credentials and no built-in application, so the window has to ask for a Client ID before it
// can save.
storage::SettingsView own_view() {
    storage::SettingsView v;
    v.has_builtin_credentials = false;
    return v;
}

// The window over a fake program, shown and active, loaded with `view`.
struct Window {
    // Declared before `w` because the window's actions point into it: it's built first and
    // destroyed last.
    FakeProgram program;
    SettingsWindow w{program.actions()};

    // With no `view` or with `options` false, the window stays as it is before the program has
    // reported anything.
    explicit Window(std::optional<storage::SettingsView> view, bool options = true) {
        if (view) {
            // The fake gets the same view as the window. Each setter replies with the fake's whole
            // view, so a mismatch would reset unrelated fields on the first change.
            program.view = *view;
            w.set_settings(*view);
        }
        if (options) w.set_view_options(program.options);
        w.set_config_folder(QStringLiteral("/home/you/.config/com.tamber.parlo"));
        // A fixed label keeps the expected texts the same on each system the tests run on.
        w.set_start_at_login_label(QStringLiteral("Launch at Windows startup"));
        w.resize(560, 900);
        w.show();
        QApplication::setActiveWindow(&w);
        // Key events and focus checks need an active window, so the tests start only after it has
        // become one or the wait has run out.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    const SettingsWindow::Parts& p() const { return w.parts(); }
    // The program's events: its state changed.
    void status(OverlayStatus s, std::optional<std::string> message = std::nullopt) { w.set_status(s, std::move(message)); }
    // A hidden label may still hold old text, so visibility is asked first. "(none)" also tells a
    // hidden notice from one that is shown but empty.
    QString notice() const { return p().notice->isVisible() ? p().notice->text() : QStringLiteral("(none)"); }
    QString error() const { return p().error->isVisible() ? p().error->text() : QStringLiteral("(none)"); }
    std::vector<bool> checked(const std::vector<QCheckBox*>& boxes) const {
        std::vector<bool> out;
        for (QCheckBox* b : boxes) out.push_back(b->isChecked());
        return out;
    }
};

// Goes through real mouse events instead of `QAbstractButton::click`, aimed at the middle of the
// widget.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

TEST(SettingsWindow, BuiltInApplicationConnectsAndItsNoticesGiveWayToTheStatus) {
    Window t(built_in_view());
    const auto& p = t.p();
    EXPECT_EQ(t.w.windowTitle(), "Parlo Settings");
    EXPECT_EQ(p.status->text(), "Not connected");
    EXPECT_EQ(p.status->property("status").toString(), "idle");
    EXPECT_EQ(p.tabs->accessibleName(), "Settings sections");
    EXPECT_EQ(p.tabs->tabText(p.tabs->currentIndex()), "General");
    EXPECT_TRUE(p.connect_panel->isVisible());
    EXPECT_FALSE(p.no_builtin_panel->isVisible());
    EXPECT_FALSE(p.advanced->isChecked());
    EXPECT_FALSE(p.advanced_body->isVisible());
    EXPECT_EQ(p.submit->text(), "Save override and connect");
    EXPECT_TRUE(p.token_hint->isVisible());
    EXPECT_EQ(p.path_note->accessibleName(), folder_text);

    // The status moves to Connecting inside the call, before the reply. The notice that comes with
    // the reply is therefore given under Connecting and isn't wiped by that same change.
    t.program.on_connect = [&] { t.status(OverlayStatus::Connecting); };
    click(p.connect);
    EXPECT_EQ(t.program.calls_of("connect_discord").size(), 1u);
    EXPECT_EQ(t.notice(), "Connecting to Discord… Approve the popup in the Discord app if it appears.");
    EXPECT_EQ(p.connect->text(), "Connecting…");
    EXPECT_FALSE(p.connect->isEnabled());
    EXPECT_EQ(p.status->text(), "Connecting…");

    // The notice was given under "connecting": the next status replaces it.
    t.status(OverlayStatus::Authorizing);
    // The status line tells Connecting and Authorizing apart, while the button shows one text for
    // both.
    EXPECT_EQ(p.status->text(), "Waiting for you to approve in Discord");
    EXPECT_EQ(p.connect->text(), "Connecting…");
    EXPECT_EQ(t.notice(), "(none)");
    t.status(OverlayStatus::Connected);
    EXPECT_EQ(p.connect->text(), "Connected to Discord");
    EXPECT_FALSE(p.connect->isEnabled());
    EXPECT_EQ(p.status->property("status").toString(), "connected");

    // The fake changes no status on a disconnect, so the notice stands until the test reports the
    // next one.
    click(p.disconnect[0]);
    EXPECT_EQ(t.notice(), "Disconnected.");
    t.status(OverlayStatus::Connecting, "Looking for the Discord desktop app…");
    EXPECT_EQ(t.notice(), "(none)");
    EXPECT_EQ(p.status->text(), "Looking for the Discord desktop app…");

    // A re-authorization that ends signed in as before keeps saying why,
    // after the status line has let the text go.
    const std::string kept = "Discord declined the sign-in (you clicked Cancel). Parlo is still signed in as before.";
    click(p.reauthorize[0]);
    EXPECT_EQ(t.notice(), "Watch for the approval popup inside Discord.");
    // A message that comes with Connected goes to the notice as well. The plain Connected that
    // follows resets only the status line, unlike the earlier change to Connecting, which removed
    // the notice.
    t.status(OverlayStatus::Connected, kept);
    EXPECT_EQ(t.notice(), QString::fromStdString(kept));
    t.status(OverlayStatus::Connected);
    EXPECT_EQ(p.status->text(), "Connected to Discord");
    EXPECT_EQ(t.notice(), QString::fromStdString(kept));

    // The whole list of commands is compared, not a count of each, so an extra call or a swapped
    // order fails too.
    std::vector<std::string> names;
    for (const Call& c : t.program.calls) names.push_back(c.command);
    EXPECT_EQ(names, (std::vector<std::string>{"connect_discord", "disconnect_discord", "reauthorize_discord"}));

    // Both fields left empty: the save goes back to the built-in application.
    click(p.advanced);
    click(p.submit);
    EXPECT_EQ(t.program.calls_of("save_credentials"),
              (std::vector<Call>{{"save_credentials", {{"clientId", ""}, {"clientSecret", ""}}}}));
    // The save leads on to a connect, whose hook reports Connecting again. The notice must still
    // be there once both replies are in.
    EXPECT_EQ(t.notice(), "Saved. Connecting to Discord…");
    t.status(OverlayStatus::WaitingDiscord, "Can't find the Discord desktop app.");
    EXPECT_EQ(t.notice(), "(none)");
    EXPECT_EQ(p.status->text(), "Can't find the Discord desktop app.");
}

TEST(SettingsWindow, TheBigButtonsSpacingAndACopyButtonThatKeepsItsWidth) {
    Window t(built_in_view());
    // 8 px between the connect panel's text and its big button.
    QWidget* above = nullptr;
    // Finds the lowest visible label that ends above the button, so the test doesn't depend on
    // which text the panel happens to show last.
    for (QLabel* l : t.p().connect_panel->findChildren<QLabel*>())
        if (l->isVisible() && l->geometry().bottom() < t.p().connect->geometry().top() &&
            (!above || l->geometry().bottom() > above->geometry().bottom()))
            above = l;
    ASSERT_NE(above, nullptr);
    // `QRect::bottom` is the last row inside the rectangle, hence the extra 1: a label ending at
    // row 99 and a button starting at row 108 leave 108 - 99 - 1 = 8 free rows.
    EXPECT_EQ(t.p().connect->geometry().top() - above->geometry().bottom() - 1, 8);

    Window own(own_view());
    QPushButton* copy = own.p().redirect_uri->button();
    QLineEdit* field = own.p().redirect_uri->findChild<QLineEdit*>();
    // Taken before the click, so that a button growing for the longer word "Copied", or a field
    // shrinking to make room, shows up as a difference.
    const QRect button_before = copy->geometry(), field_before = field->geometry();
    click(copy);
    // A layout change is posted and not done at once. Without this the geometries would be
    // compared before the change could take effect.
    QApplication::processEvents();
    EXPECT_EQ(copy->text(), "Copied");
    EXPECT_EQ(copy->geometry(), button_before) << "as wide as Copy";
    EXPECT_EQ(field->geometry(), field_before);
}

// The note's lines as the label lays them out at its width.
std::vector<QString> note_lines(const QLabel& note) {
    // Repeats the layout in a document of its own with the label's font, markup and width. The
    // default document margin has to go, or the lines would be narrower than the label's and break
    // elsewhere.
    QTextDocument doc;
    doc.setDefaultFont(note.font());
    doc.setDocumentMargin(0);
    doc.setHtml(note.text());
    doc.setTextWidth(note.contentsRect().width());
    doc.size();  // lays it out
    std::vector<QString> lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            // The zero-width space and the word joiner allow or forbid a break without being seen.
            // They are taken out so that the lines can be compared with the plain folder and file
            // names.
            lines.push_back(b.text().mid(line.textStart(), line.textLength()).remove(QChar(0x200b)).remove(QChar(0x2060)));
        }
    return lines;
}

TEST(SettingsWindow, TheFolderBreaksOnlyAfterASeparatorAndFileNamesNever) {
    const QString folder = QStringLiteral("/home/someone-with-a-long-name/.config/com.tamber.parlo");
    // Several widths, so that the break falls at different places in the path; at one width the
    // folder might not be split at all.
    for (int width : {280, 330, 400, 560}) {
        Window t(built_in_view());
        t.w.set_config_folder(folder);
        t.w.resize(width, 900);
        QApplication::processEvents();
        const std::vector<QString> lines = note_lines(*t.p().path_note);
        // The lines are joined with nothing between them, so a folder split over two or three
        // lines is found again in one piece.
        QString all;
        for (const QString& l : lines) all += l;
        const qsizetype start = all.indexOf(folder);
        ASSERT_GE(start, 0) << width << ": " << all.toStdString();
        // Where each line ends inside the folder, a separator ends it.
        qsizetype at = 0;
        for (const QString& line : lines) {
            // `at` and `end` are offsets into the joined text, and `end` is one past the line's
            // last character.
            const qsizetype end = at + line.size();
            // Both comparisons are strict, since a break right before or right after the folder is
            // fine. If the folder starts at 20, its 55 characters end at 75 and line ends from 21
            // to 74 are checked. A line ending at 51 closes with "/home/someone-with-a-long-name/"
            // and passes.
            if (end > start && end < start + folder.size()) {
                // Trimmed because a line keeps the space it breaks at.
                EXPECT_TRUE(line.trimmed().endsWith(QLatin1Char('/'))) << width << ": " << line.toStdString();
            }
            at = end;
        }
        for (const char* file : {"settings.json", "token.json", "parlo.log", "join-history.json"})
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(QString::fromUtf8(file)); }))
                << width << ": " << file << " whole on one line";
    }
}

TEST(SettingsWindow, OnlyTheTextFieldsHaveTheSystemsMenu) {
    Window t(own_view());
    const auto& p = t.p();
    struct Case {
        const char* what;
        QWidget* w;
        bool menu;
    };
    const Case cases[] = {
        {"the Client ID", p.client_id, true},   {"the Client Secret", p.secret, true}, {"a check box", p.toggles[0], false},
        {"the opacity slider", p.opacity, false}, {"the status line", p.status, false},
    };
    // Each widget gets the event directly, with the local and global position of its centre, as a
    // right click there would give.
    for (const Case& c : cases) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, c.w->rect().center(), c.w->mapToGlobal(c.w->rect().center()));
        QApplication::sendEvent(c.w, &e);
        // A text field opens its menu without blocking, so the popup can be looked for as soon as
        // the event returns.
        QWidget* popup = QApplication::activePopupWidget();
        EXPECT_EQ(popup != nullptr, c.menu) << c.what;
        if (popup) {
            // A menu left open would be found again in the next case and make a widget without one
            // look wrong.
            popup->close();
            QApplication::processEvents();
        }
    }
}

TEST(SettingsWindow, OwnApplicationSavesTheTrimmedIdAndConnectsOnceAClientIdIsTyped) {
    Window t(own_view());
    const auto& p = t.p();
    EXPECT_FALSE(p.connect_panel->isVisible());
    ASSERT_TRUE(p.no_builtin_panel->isVisible());
    // `back` takes the last label found, so the explanation must stay last among the panel's
    // labels.
    const auto texts = p.no_builtin_panel->findChildren<QLabel*>();
    EXPECT_EQ(texts.back()->accessibleName(),
              "This copy of Parlo has no built-in Discord application, so it signs in with your own: enter its Client "
              "ID and Client Secret under Advanced below, then click Save and connect.");
    // With no built-in application the section starts open, because the fields in it are the only
    // way to sign in.
    EXPECT_TRUE(p.advanced->isChecked());
    EXPECT_TRUE(p.advanced_body->isVisible());
    EXPECT_EQ(p.advanced_hint->accessibleName(),
              "These values come from the Discord Developer Portal. They are saved on this computer in the app config "
              "folder. The README's section “Use your own Discord application” has the portal steps.");
    EXPECT_EQ(p.submit->text(), "Save and connect");
    // Nothing is typed yet, and without a built-in application an empty Client ID can't be saved.
    EXPECT_FALSE(p.submit->isEnabled());
    EXPECT_TRUE(p.disconnect[1]->isVisible());

    // Spaces alone count as empty, so the button goes by the trimmed text.
    QTest::keyClicks(p.client_id, "   ");
    EXPECT_FALSE(p.submit->isEnabled());
    // Enter with no Client ID saves nothing.
    QTest::keyClick(p.client_id, Qt::Key_Return);
    // Return in the field doesn't pass through the disabled button, so the handler behind it needs
    // its own check for an empty Client ID.
    EXPECT_TRUE(t.program.calls.empty());

    p.client_id->clear();
    // Typed with spaces on both sides: 21 characters go in, and the save further down sends the 18
    // digits.
    QTest::keyClicks(p.client_id, "  123456789012345678 ");
    EXPECT_TRUE(p.submit->isEnabled());
    // The space at the end is meant: the secret is sent exactly as typed, while the Client ID is
    // trimmed.
    QTest::keyClicks(p.secret, "s3cret ");
    EXPECT_EQ(p.secret->echoMode(), QLineEdit::Password);
    click(p.show_secret);
    EXPECT_EQ(p.secret->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(p.show_secret->text(), "Hide");

    // While the save is on its way the buttons wait.
    t.program.hold = true;
    // The save is noted at once, but its reply sits in `held`, which keeps the window in its
    // waiting state for the checks that follow.
    QTest::keyClick(p.secret, Qt::Key_Return);
    EXPECT_EQ(p.submit->text(), "Working…");
    EXPECT_FALSE(p.submit->isEnabled());
    EXPECT_FALSE(p.disconnect[1]->isEnabled());
    // Cleared before the release because the save's reply sets off `connect_discord`. Were `hold`
    // still set, that second reply would be queued in its turn and the buttons would go on
    // waiting.
    t.program.hold = false;
    t.program.release();
    // The connect comes second because it is asked for only once the save has succeeded.
    EXPECT_EQ(t.program.calls,
              (std::vector<Call>{{"save_credentials", {{"clientId", "123456789012345678"}, {"clientSecret", "s3cret "}}},
                                 {"connect_discord", json::object()}}));
    EXPECT_EQ(t.notice(), "Saved. Connecting to Discord…");
    EXPECT_EQ(p.submit->text(), "Save and connect");
    EXPECT_TRUE(p.disconnect[1]->isEnabled());
}

TEST(SettingsWindow, CredentialFieldsTakeNoMoreThanTheProgramDoes) {
    Window t(own_view());
    // 40 digits are typed and 32 stay; of the 300 characters typed into the secret, 256 stay.
    QTest::keyClicks(t.p().client_id, QString(40, QLatin1Char('1')));
    QTest::keyClicks(t.p().secret, QString(300, QLatin1Char('s')));
    EXPECT_EQ(t.p().client_id->text().size(), 32);
    EXPECT_EQ(t.p().secret->text().size(), 256);
}

TEST(SettingsWindow, FailedActionsShowTheirTextAndASaveThatWasTakenStays) {
    Window t(built_in_view());
    // Makes only the connect fail. A save still succeeds, which is what the second half of the
    // test builds on.
    t.program.fail["connect_discord"] = QStringLiteral("RPC task is not running");
    click(t.p().connect);
    EXPECT_EQ(t.error(), "RPC task is not running");
    // The error stands alone: a failed connect must not also claim that it is connecting.
    EXPECT_EQ(t.notice(), "(none)");

    click(t.p().advanced);
    QTest::keyClicks(t.p().client_id, "42");
    click(t.p().submit);
    EXPECT_EQ(t.program.calls_of("save_credentials").size(), 1u);
    // The save went through and the connect after it failed, so the text is the connect's. The
    // typed id stays in the field and in the fake's settings, since the save isn't undone.
    EXPECT_EQ(t.error(), "RPC task is not running");
    EXPECT_EQ(t.p().client_id->text(), "42");
    EXPECT_EQ(t.program.view.settings.client_id, "42");

    // A refused save connects not at all.
    t.program.fail["save_credentials"] = QStringLiteral("Client ID must be digits only");
    click(t.p().submit);
    EXPECT_EQ(t.error(), "Client ID must be digits only");
    // One connect came from the big button and one from the first save. The refused save adds
    // none.
    EXPECT_EQ(t.program.calls_of("connect_discord").size(), 2u);
}

TEST(SettingsWindow, ATypedSecretOutlivesSettingsFromElsewhereButTheClientIdFollowsThem) {
    // Starts from the view without a built-in application, so the stored id and secret are the
    // user's own.
    auto stored = own_view();
    stored.has_credentials = true;
    stored.settings.client_id = "111";
    stored.settings.client_secret = "stored";
    {
        Window t(stored);
        EXPECT_EQ(t.p().secret->text(), "stored");
        // Selecting everything makes the typing replace the stored value; otherwise the digits
        // would be added to "111".
        t.p().client_id->selectAll();
        QTest::keyClicks(t.p().client_id, "222");
        t.p().secret->selectAll();
        QTest::keyClicks(t.p().secret, "typed");
        click(t.p().toggles[1]);  // pin: the settings come back changed
        // The reply to the pin carries the whole settings, still with id "111" and secret
        // "stored". The window reloads the id from them but leaves alone a secret the user has
        // edited.
        EXPECT_EQ(t.p().client_id->text(), "111");
        EXPECT_EQ(t.p().secret->text(), "typed");
    }
    {
        // Untouched, the stored secret goes back as it is.
        Window t(stored);
        // The submit button works without any typing, as the stored id "111" already fills the
        // field.
        click(t.p().submit);
        EXPECT_EQ(t.program.calls_of("save_credentials"),
                  (std::vector<Call>{{"save_credentials", {{"clientId", "111"}, {"clientSecret", "stored"}}}}));
    }
}

TEST(SettingsWindow, ACopyFieldPutsItsValueOnTheClipboardAndSaysCopiedForAMoment) {
    Window t(own_view());
    QPushButton* copy = t.p().redirect_uri->button();
    EXPECT_EQ(t.p().redirect_uri->value(), "http://localhost");
    EXPECT_EQ(t.p().rpc_origin->value(), "https://localhost");
    EXPECT_EQ(copy->text(), "Copy");
    // Measured while the button still says "Copy", to compare after it has changed.
    const int field_width = t.p().redirect_uri->findChild<QLineEdit*>()->width();
    click(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://localhost");
    EXPECT_EQ(copy->text(), "Copied");
    QApplication::processEvents();
    EXPECT_EQ(t.p().redirect_uri->findChild<QLineEdit*>()->width(), field_width);  // the field never shifts
    // Stops 300 ms short of the switch back, so "Copied" must still be there. The wait that
    // follows allows up to a second for the remaining 300 ms, which leaves room for a slow
    // machine.
    QTest::qWait(CopyField::copied_ms - 300);
    EXPECT_EQ(copy->text(), "Copied");
    EXPECT_TRUE(wait_until([&] { return copy->text() == "Copy"; }, 1000));
}

TEST(SettingsWindow, TheSixOptionsAskForTheirChangeAndShowWhatTheSettingsSay) {
    Window t(built_in_view());
    const auto& p = t.p();
    std::vector<QString> names;
    for (QCheckBox* b : p.toggles) names.push_back(b->accessibleName());
    EXPECT_EQ(names, (std::vector<QString>{
                         "Keep names fully visible (only the rest of the overlay fades)",
                         "Pin the overlay (hides the move handle so the window stays put)",
                         "Click-through (mouse clicks pass through the overlay into the game or app below)",
                         "Align the member list to the right (name, then avatar)",
                         "Launch at Windows startup",
                         "Only show overlay while Discord is running",
                     }));
    // The defaults: the four overlay options are off, and the two about starting and about showing
    // only with Discord are on.
    EXPECT_EQ(t.checked(p.toggles), (std::vector<bool>{false, false, false, false, true, true}));
    // Each reply updates the window before the next click, so one change after another builds up
    // in the fake. Every box ends up opposite to where it began.
    for (QCheckBox* b : p.toggles) click(b);
    // The alignment box is the odd one out: it sends a name, "right", where the others send true
    // or false.
    EXPECT_EQ(t.program.calls, (std::vector<Call>{
                                   {"set_keep_names_visible", {{"value", true}}},
                                   {"set_pinned", {{"value", true}}},
                                   {"set_click_through", {{"value", true}}},
                                   {"set_alignment", {{"value", "right"}}},
                                   {"set_launch_at_startup", {{"value", false}}},
                                   {"set_only_show_while_discord_running", {{"value", false}}},
                               }));
    EXPECT_EQ(t.checked(p.toggles), (std::vector<bool>{true, true, true, true, false, false}));

    // A change that fails changes nothing to be seen: the box follows the settings.
    t.program.fail["set_pinned"] = QStringLiteral("disk full");
    // The click itself unticks the box in Qt, so the window has to tick it again when the change
    // is refused. No error is shown for this, unlike a refused opacity further down.
    click(p.toggles[1]);
    EXPECT_TRUE(p.toggles[1]->isChecked());
    EXPECT_EQ(t.error(), "(none)");

    EXPECT_EQ(p.opacity_value->text(), "100%");
    p.opacity->setFocus();
    // One arrow key is worth five percent, from 100% to 95%.
    QTest::keyClick(p.opacity, Qt::Key_Left);
    EXPECT_EQ(p.opacity_value->text(), "95%");
    EXPECT_EQ(p.opacity->accessibleDescription(), "95%");
    // The slider counts in steps of five percent, so a position of 7 reads as 7 × 5 = 35%.
    p.opacity->setValue(7);
    EXPECT_EQ(p.opacity_value->text(), "35%");
    // The program gets the percentage and not the slider's position, once for each change.
    EXPECT_EQ(t.program.calls_of("set_opacity"),
              (std::vector<Call>{{"set_opacity", {{"value", 95}}}, {"set_opacity", {{"value", 35}}}}));
    t.program.fail["set_opacity"] = QStringLiteral("could not save the settings");
    QTest::keyClick(p.opacity, Qt::Key_Home);
    // Home goes to the lowest opacity on offer, 20%. The slider keeps the place the user chose
    // even though the save failed, and the error line tells why.
    EXPECT_EQ(p.opacity_value->text(), "20%");
    EXPECT_EQ(t.error(), "could not save the settings");

    // The start-at-login option as this system calls it, in its box and its hint.
    t.w.set_start_at_login_label(QStringLiteral("Launch at login"));
    EXPECT_EQ(p.toggles[4]->accessibleName(), "Launch at login");
    EXPECT_TRUE(p.launch_hint->accessibleName().startsWith("Launch at login registers Parlo"));
}

TEST(SettingsWindow, TheStartAtLoginOptionHasThisSystemsNameBeforeAnythingArrives) {
    FakeProgram program;
    // Built without the `Window` helper, which would set a label of its own and hide the one the
    // window starts with.
    SettingsWindow w(program.actions());
    EXPECT_EQ(w.parts().toggles[4]->accessibleName(), QString::fromUtf8(storage::start_at_login_label()));
}

TEST(SettingsWindow, BeforeAnySettingsTheOptionsShowTheirDefaultsAndDoNothing) {
    Window t(std::nullopt, false);
    // The helper has already set a folder, so this also covers a folder being taken away again,
    // which hides the note.
    t.w.set_config_folder(std::nullopt);
    t.w.show_error(QStringLiteral("no state"));
    const auto& p = t.p();
    EXPECT_EQ(t.error(), "no state");
    EXPECT_FALSE(p.path_note->isVisible());
    EXPECT_FALSE(p.connect_panel->isVisible());
    EXPECT_FALSE(p.no_builtin_panel->isVisible());
    // The same values as the defaults of a loaded view, so the boxes don't jump when the settings
    // arrive.
    EXPECT_EQ(t.checked(p.toggles), (std::vector<bool>{false, false, false, false, true, true}));
    // There are no settings to change yet, so the click must neither leave a tick nor reach the
    // program.
    click(p.toggles[1]);
    EXPECT_FALSE(p.toggles[1]->isChecked());
    for (QCheckBox* b : p.layout_flags) EXPECT_FALSE(b->isEnabled());
    for (QRadioButton* r : p.row_sizes) EXPECT_FALSE(r->isEnabled());
    EXPECT_TRUE(t.program.calls.empty());
}

TEST(SettingsWindow, TheLayoutShowsTheStoredOptions) {
    Window t(built_in_view());
    // Given to the window alone, as a change from elsewhere would be. The options not named keep
    // their defaults.
    t.w.set_view_options({.size = 125, .hide_me = true, .only_in_voice = true});
    std::vector<QString> names;
    for (QCheckBox* b : t.p().layout_flags) names.push_back(b->accessibleName());
    EXPECT_EQ(names, (std::vector<QString>{"Only show members while they speak (silent rows fade out after a moment)",
                                           "Horizontal strip (members side by side, growing from the aligned side)", "Hide my own row",
                                           "Only while in a voice channel", "Reduce motion"}));
    // The order is that of the names above, so `hide_me` and `only_in_voice` are the third and
    // fourth boxes.
    EXPECT_EQ(t.checked(t.p().layout_flags), (std::vector<bool>{false, false, true, true, false}));
    // The sizes run 75, 100, 125, 150, so 125 is at index 2.
    EXPECT_TRUE(t.p().row_sizes[2]->isChecked());
    EXPECT_EQ(t.p().row_sizes[2]->text(), "125 %");
}

TEST(SettingsWindow, TheLayoutSendsOnlyWhatChangesAndShowsWhyAChangeWasRefused) {
    Window t(built_in_view());
    const auto& p = t.p();
    std::vector<QString> sizes;
    for (QRadioButton* r : p.row_sizes) sizes.push_back(r->text());
    EXPECT_EQ(sizes, (std::vector<QString>{"75 %", "100 %", "125 %", "150 %"}));
    // 100 % is the default size, so choosing it first would send nothing.
    EXPECT_TRUE(p.row_sizes[1]->isChecked());
    for (QCheckBox* b : p.layout_flags) click(b);
    click(p.row_sizes[3]);
    click(p.row_sizes[3]);  // already so: nothing to send
    // Six calls for seven clicks, each with just the one key that changed. The fake merges them,
    // which is why all five boxes are still ticked afterwards.
    EXPECT_EQ(t.program.calls, (std::vector<Call>{
                                   {"set_view_options", {{"value", {{"only_speaking", true}}}}},
                                   {"set_view_options", {{"value", {{"horizontal", true}}}}},
                                   {"set_view_options", {{"value", {{"hide_me", true}}}}},
                                   {"set_view_options", {{"value", {{"only_in_voice", true}}}}},
                                   {"set_view_options", {{"value", {{"reduce_motion", true}}}}},
                                   {"set_view_options", {{"value", {{"size", 150}}}}},
                               }));
    EXPECT_EQ(t.checked(p.layout_flags), (std::vector<bool>(5, true)));
    EXPECT_TRUE(p.row_sizes[3]->isChecked());
    EXPECT_FALSE(p.row_sizes[1]->isChecked());

    // view-options-changed from the tray: the boxes follow.
    t.w.set_view_options({});
    // The empty options stand for the defaults, so every box is cleared and the size goes back to
    // 100 %.
    EXPECT_EQ(t.checked(p.layout_flags), (std::vector<bool>(5, false)));
    EXPECT_TRUE(p.row_sizes[1]->isChecked());

    t.program.fail["set_view_options"] = QStringLiteral("could not save the layout");
    // The radio button takes the click before the program refuses it, so the window has to move
    // the mark back to 100 %. The reason goes to the layout's own error line.
    click(p.row_sizes[0]);
    EXPECT_TRUE(p.layout_error->isVisible());
    EXPECT_EQ(p.layout_error->text(), "could not save the layout");
    EXPECT_TRUE(p.row_sizes[1]->isChecked());
}

storage::JoinHistoryEntry entry(const char* id, storage::JoinKind kind, const char* name, std::uint64_t timestamp) {
    // A Channel entry has no value in the third field; the other kinds get "1".
    return {id, kind, kind == storage::JoinKind::Channel ? std::nullopt : std::optional<std::string>("1"), name,
            timestamp, "Squad"};
}

// Stored oldest first, the reverse of what the list shows. The Channel entry's time of 0 means
// that no time is shown for it.
const storage::JoinHistory history{
    entry("e1", storage::JoinKind::Channel, "Joined Squad", 0),
    entry("e2", storage::JoinKind::Join, "Ana", 1704099900000),
    entry("e3", storage::JoinKind::Leave, "Ben", 1704145500000),
};

// The role picks what is read from each row: the visible text by default, or the text a screen
// reader gets.
std::vector<QString> rows(const JoinHistoryTab& tab, int role = Qt::DisplayRole) {
    std::vector<QString> out;
    for (int i = 0; i < tab.list()->count(); ++i) out.push_back(tab.list()->item(i)->data(role).toString());
    return out;
}

TEST(SettingsWindow, JoinHistoryListsNewestFirstTogglesRecordingAndClears) {
    Window t(built_in_view());
    // Set after the window is up and not pushed to it, so the rows can only come from the request
    // made when the tab opens.
    t.program.history = history;
    JoinHistoryTab& tab = *t.p().history;
    EXPECT_FALSE(tab.isVisible());
    t.p().tabs->setFocus();
    // The arrow key switches the section, so this also shows that the tabs work without a mouse.
    QTest::keyClick(t.p().tabs, Qt::Key_Right);
    EXPECT_EQ(t.w.tab(), SettingsWindow::Tab::JoinHistory);
    EXPECT_TRUE(tab.isVisible());
    EXPECT_FALSE(t.p().connect_panel->isVisible());
    EXPECT_EQ(t.program.calls_of("get_join_history").size(), 1u);

    EXPECT_EQ(rows(tab), (std::vector<QString>{"Ben", "Ana", "Joined Squad"}));
    // Only the beginnings are compared where a time follows, since that depends on the machine's
    // time zone and locale. The Channel row has no time and is compared whole.
    const auto spoken = rows(tab, Qt::AccessibleTextRole);
    EXPECT_TRUE(spoken[0].startsWith("Left, Ben, ")) << spoken[0].toStdString();
    EXPECT_TRUE(spoken[1].startsWith("Joined, Ana, ")) << spoken[1].toStdString();
    EXPECT_EQ(spoken[2], "Channel, Joined Squad");
    // Each mark in its colour: a join in the accent, a leave in the danger colour, the user's own move quiet.
    const QImage shot = tab.list()->viewport()->grab().toImage();
    struct Mark {
        int row;
        QColor colour;
    };
    for (const Mark m : {Mark{0, look::danger}, Mark{1, look::accent}, Mark{2, look::muted}}) {
        const QRect r = tab.list()->visualItemRect(tab.list()->item(m.row));
        // A strip 28 px wide, starting 6 px into the row, where the mark is drawn. The name's own
        // pixels stay out of the count.
        const QRect icon(r.left() + 6, r.top(), 28, r.height());
        EXPECT_GT(count_near(shot, icon, m.colour, 16), 10) << m.row;
        // Only the two signal colours are looked for as strays. The muted row differs from both,
        // so it's checked against each of them.
        for (QColor other : {look::danger, look::accent}) {
            if (other != m.colour) {
                EXPECT_EQ(count_near(shot, icon, other, 16), 0) << m.row;
            }
        }
    }

    // The new entry goes in last, being the newest, and must come out first.
    t.w.set_join_history({history[0], history[1], history[2], entry("e4", storage::JoinKind::Join, "Cid", 1704146000000)});
    EXPECT_EQ(rows(tab).front(), "Cid");

    click(tab.enabled_box());
    EXPECT_EQ(t.program.calls_of("set_join_history_enabled"),
              (std::vector<Call>{{"set_join_history_enabled", {{"value", true}}}}));
    // The box follows the settings in the reply, now with recording on.
    EXPECT_TRUE(tab.enabled_box()->isChecked());

    click(tab.clear_button());
    EXPECT_EQ(t.program.calls_of("clear_join_history").size(), 1u);
    EXPECT_FALSE(tab.list()->isVisible());
    EXPECT_TRUE(tab.empty_text()->isVisible());
    // This wording goes with recording being on. With it off, the empty list asks the user to
    // enable it instead.
    EXPECT_EQ(tab.empty_text()->text(),
              "No join or leave events yet. They'll show up here when people join or leave a voice channel.");

    // Each time the tab comes up, the list is asked for anew.
    t.w.show_tab(SettingsWindow::Tab::General);
    t.w.show_tab(SettingsWindow::Tab::JoinHistory);
    // One request from the first opening and one from this one. Recording and clearing in between
    // ask for nothing, as the clear's reply already carries the list.
    EXPECT_EQ(t.program.calls_of("get_join_history").size(), 2u);
}

TEST(SettingsWindow, JoinHistoryKeepsItsEntriesWhenAClearFailsAndIsEmptyWhenLoadingFails) {
    const QString refusal = QStringLiteral("Could not clear the join history: Read-only file system (os error 30)");
    auto enabled = built_in_view();
    enabled.settings.join_history_enabled = true;
    {
        Window t(enabled);
        t.program.history = history;
        // The fake leaves its history alone when the clear fails, so the window and the program
        // still agree afterwards.
        t.program.fail["clear_join_history"] = refusal;
        t.w.show_tab(SettingsWindow::Tab::JoinHistory);
        click(t.p().history->clear_button());
        EXPECT_TRUE(t.p().history->error_line()->isVisible());
        EXPECT_EQ(t.p().history->error_line()->text(), refusal);
        EXPECT_EQ(rows(*t.p().history), (std::vector<QString>{"Ben", "Ana", "Joined Squad"}));
    }
    {
        Window t(built_in_view());
        t.program.fail["get_join_history"] = QStringLiteral("unreadable");
        // The window is given entries first, so an empty list afterwards shows that a failed load
        // drops them and doesn't leave old rows standing.
        t.w.set_join_history(history);
        t.w.show_tab(SettingsWindow::Tab::JoinHistory);
        EXPECT_EQ(t.p().history->list()->count(), 0);
        EXPECT_EQ(t.p().history->empty_text()->text(), "Enable join/leave notifications to start logging events.");
    }
}

TEST(SettingsWindowTexts, TheStatusLineAndTheTwoSignInButtonsFollowTheState) {
    struct Status {
        OverlayStatus status;
        std::optional<std::string> message;
        const char* text;
    };
    // A message takes the place of the standard text, but an empty one counts as none: Idle with
    // "" still reads "Not connected".
    for (const Status& s : {Status{OverlayStatus::Idle, std::nullopt, "Not connected"},
                           {OverlayStatus::Connecting, std::nullopt, "Connecting…"},
                           {OverlayStatus::WaitingDiscord, std::nullopt, "Waiting for Discord"},
                           {OverlayStatus::Authorizing, std::nullopt, "Waiting for you to approve in Discord"},
                           {OverlayStatus::Connected, std::nullopt, "Connected to Discord"},
                           {OverlayStatus::Error, std::nullopt, "Connection error"},
                           {OverlayStatus::Error, "Discord rejected the token.", "Discord rejected the token."},
                           {OverlayStatus::Idle, "", "Not connected"}})
        EXPECT_EQ(settings_status_text(s.status, s.message), QString::fromUtf8(s.text)) << int(s.status);

    struct Connect {
        OverlayStatus status;
        bool busy;
        ButtonState button;
    };
    // Connected outweighs `busy`, as the last two rows show. While Discord is being waited for the
    // button stays enabled, so the user can try again.
    for (const Connect& c : {Connect{OverlayStatus::Idle, false, {"Connect to Discord", true}},
                            {OverlayStatus::Error, false, {"Connect to Discord", true}},
                            {OverlayStatus::WaitingDiscord, false, {"Connect to Discord", true}},
                            {OverlayStatus::Idle, true, {"Connecting…", false}},
                            {OverlayStatus::Connecting, false, {"Connecting…", false}},
                            {OverlayStatus::Authorizing, false, {"Connecting…", false}},
                            {OverlayStatus::Connected, false, {"Connected to Discord", false}},
                            {OverlayStatus::Connected, true, {"Connected to Discord", false}}})
        EXPECT_EQ(connect_button_state(c.status, c.busy), c.button) << int(c.status) << c.busy;

    struct Submit {
        bool busy, built_in;
        const char* id;
        ButtonState button;
    };
    // `busy` comes first, whatever else is set. After that, a built-in application needs no id,
    // and without one the id must hold more than spaces: " 123 " will do, three spaces won't.
    for (const Submit& s : {Submit{false, true, "", {"Save override and connect", true}},
                           {false, false, "", {"Save and connect", false}},
                           {false, false, "   ", {"Save and connect", false}},
                           {false, false, " 123 ", {"Save and connect", true}},
                           {true, false, "123", {"Working…", false}},
                           {true, true, "", {"Working…", false}}})
        EXPECT_EQ(submit_button_state(s.busy, s.built_in, QString::fromUtf8(s.id)), s.button) << s.busy << s.built_in << s.id;
}

TEST(SettingsWindowTexts, AnEntrysTimeIsTheLocalHourWithoutLeadingZeroAndTwoDigitMinutes) {
    const std::uint64_t at = 1704099900000;  // 09:05 UTC
    // Converted to the machine's own time zone, so the expected hour and minutes are right
    // wherever the test runs.
    const QTime local = QDateTime::fromMSecsSinceEpoch(qint64(at)).time();
    // Padded to two digits, so five minutes past is looked for as "05".
    const QString minutes = QStringLiteral("%1").arg(local.minute(), 2, 10, QLatin1Char('0'));
    for (const char* name : {"en_US", "de_DE", "en_GB", "ja_JP"}) {
        const QString text = entry_time(at, QLocale(QString::fromLatin1(name)));
        // The hour on a twelve-hour clock: 0 and 12 both give 12, and 13 gives 1.
        const int hour12 = local.hour() % 12 == 0 ? 12 : local.hour() % 12;
        // Takes either clock, with a colon or a point. At 09:05 it matches "9:05 AM" and "9.05"
        // but not "09:05", because the character before the hour must not be a digit.
        const QRegularExpression shape(QStringLiteral("(^|\\D)(%1|%2)[:.]%3(\\D|$)").arg(local.hour()).arg(hour12).arg(minutes));
        EXPECT_TRUE(shape.match(text).hasMatch()) << name << ": " << text.toStdString();
        // Three groups of digits would mean that the seconds had slipped in.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d[:.]\\d\\d[:.]\\d\\d")))) << name;
    }
    // A time of 0 means no time is known and gives an empty text instead of the hour at the start
    // of 1970.
    EXPECT_EQ(entry_time(0), "");
}

TEST(SettingsWindow, EveryControlHasANameAndRoleAndTheFormWorksByKeyboardAlone) {
    Window t(built_in_view());
    // Names and roles as a screen reader gets them.
    for (QWidget* w : t.w.findChildren<QWidget*>()) {
        // Only what the keyboard can reach has to be named here. Hidden controls and those that
        // take no focus are passed over.
        if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // Asserted and not just expected, since the next line uses the pointer.
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->metaObject()->className();
    }
    const auto role = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->role(); };
    EXPECT_EQ(role(t.p().tabs), QAccessible::PageTabList);
    EXPECT_EQ(role(t.p().connect), QAccessible::Button);
    EXPECT_EQ(role(t.p().toggles[0]), QAccessible::CheckBox);
    EXPECT_EQ(role(t.p().opacity), QAccessible::Slider);
    EXPECT_EQ(role(t.p().row_sizes[0]), QAccessible::RadioButton);
    EXPECT_EQ(role(t.p().client_id), QAccessible::EditableText);

    // Tab from the top reaches the Pin box; Space flips it. Advanced opens with Space too.
    t.p().tabs->setFocus();
    // Presses Tab on whatever has the focus until the target gets it. The limit of 40 ends the
    // loop when the target can't be reached, as Tab would otherwise go round the window forever.
    const auto tab_to = [&](QWidget* target) {
        for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };
    ASSERT_TRUE(tab_to(t.p().advanced));
    QTest::keyClick(t.p().advanced, Qt::Key_Space);
    EXPECT_TRUE(t.p().advanced_body->isVisible());
    // Reachable only now that the section is open, because Tab skips hidden fields.
    ASSERT_TRUE(tab_to(t.p().client_id));
    QTest::keyClicks(t.p().client_id, "77");
    QTest::keyClick(t.p().client_id, Qt::Key_Return);
    EXPECT_EQ(t.program.calls_of("save_credentials").size(), 1u);
    ASSERT_TRUE(tab_to(t.p().toggles[1]));
    QTest::keyClick(t.p().toggles[1], Qt::Key_Space);
    EXPECT_EQ(t.program.calls_of("set_pinned"), (std::vector<Call>{{"set_pinned", {{"value", true}}}}));
    // The arrows move through the row sizes, choosing each one reached.
    ASSERT_TRUE(tab_to(t.p().row_sizes[0]));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), t.p().row_sizes[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    // Two arrow presses but one call: the first lands on 100 %, which is already the size in
    // force, and the second reaches 125 %.
    EXPECT_EQ(t.program.calls_of("set_view_options"),
              (std::vector<Call>{{"set_view_options", {{"value", {{"size", 125}}}}}}));
}

TEST(SettingsWindow, PaintsTheTokensColours) {
    Window t(built_in_view());
    // Connected puts the accent colour in the status line and disables the big button, and the
    // checks below need both.
    t.status(OverlayStatus::Connected);
    const QImage shot = t.w.grab().toImage();
    // Turns a widget's place into the window's coordinates, which are those of the picture.
    const auto in = [&](QWidget* w) { return QRect(w->mapTo(&t.w, QPoint(0, 0)), w->size()); };
    const QRect tabs = in(t.p().tabs);
    // The two tabs share the bar's width, so each half stands for one of them. The right half
    // starts one pixel past the centre, so that they don't overlap.
    const QRect general(tabs.left(), tabs.top(), tabs.width() / 2, tabs.height());
    const QRect history(tabs.center().x() + 1, tabs.top(), tabs.width() / 2 - 1, tabs.height());
    struct Case {
        const char* what;
        QRect area;
        QColor colour;
        bool present;
    } cases[] = {
        {"the chosen tab in the primary colour", general, look::primary, true},
        {"the other tab without it", history, look::primary, false},
        {"the status line in the accent colour", in(t.p().status), look::accent, true},
        {"the window's backdrop", QRect(2, 2, 10, 10), look::rgb(0x1e1f22), true},
        {"a section's own shade", in(t.p().connect_panel).adjusted(4, 4, -4, -4), look::rgb(0x2b2d31), true},
        {"the checked start-at-login box", in(t.p().toggles[4]), look::primary, true},
        {"the unchecked pin box in white", in(t.p().toggles[1]), QColor(Qt::white), true},
    };
    // Up to 8 matching pixels still count as absent, so a few stray blended ones don't decide a
    // case.
    for (const Case& c : cases) EXPECT_EQ(count_near(shot, c.area, c.colour, 12) > 8, c.present) << c.what;

    // Under the pointer the other tab and an enabled button light up; the
    // disabled big button does not.
    // Most of `area` in `colour` once the pointer is at `at` in `w`.
    const auto mostly = [](const QImage& image, QRect area, QColor colour) {
        // More than half of the area has to match: for 100 by 40 px that is over 2000 pixels. A
        // coloured border or some text isn't enough.
        return count_near(image, area, colour, 12) > area.width() * area.height() / 2;
    };
    const auto hovered = [&](QWidget* w, QPoint at, QRect area, QColor colour) {
        // The hover change and the repaint follow from events, so these are worked off before the
        // picture is taken.
        QTest::mouseMove(w, at);
        QApplication::processEvents();
        return mostly(t.w.grab().toImage(), area, colour);
    };
    const QRect history_tab = t.p().tabs->tabRect(1);
    // 8 px are left off on every side, hence 16 off the width and the height, to keep the tab's
    // edges out of the count.
    const QRect history_inside(t.p().tabs->mapTo(&t.w, history_tab.topLeft() + QPoint(8, 8)), history_tab.size() - QSize(16, 16));
    // Checked without the pointer first; otherwise a tab that is always in the hover colour would
    // pass.
    EXPECT_FALSE(mostly(shot, history_inside, look::btn_hover));
    EXPECT_TRUE(hovered(t.p().tabs, history_tab.center(), history_inside, look::btn_hover));
    EXPECT_FALSE(mostly(shot, in(t.p().disconnect[0]), look::btn_hover));
    EXPECT_TRUE(hovered(t.p().disconnect[0], t.p().disconnect[0]->rect().center(), in(t.p().disconnect[0]), look::btn_hover));
    EXPECT_FALSE(t.p().connect->isEnabled());
    EXPECT_FALSE(hovered(t.p().connect, t.p().connect->rect().center(), in(t.p().connect).adjusted(4, 4, -4, -4), look::primary_hover));
    // Enabled, it does.
    t.status(OverlayStatus::Idle);
    // Asserted because a button that is still disabled would make the hover check below fail for
    // another reason.
    ASSERT_TRUE(t.p().connect->isEnabled());
    // The pointer is still on the big button from the check above. It is moved off first, so that
    // coming back counts as entering the button anew.
    QTest::mouseMove(t.p().tabs, t.p().tabs->rect().center());
    EXPECT_TRUE(hovered(t.p().connect, t.p().connect->rect().center(), in(t.p().connect).adjusted(14, 14, -14, -14), look::primary_hover));
}

}  // namespace
}  // namespace parlo::ui::views
