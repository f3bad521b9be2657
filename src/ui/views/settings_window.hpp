#pragma once
// The settings window: the title and the connection's status, and two tabs.
// General holds the sign-in (one button for a copy with a built-in Discord
// application, the own application's Client ID and Secret under Advanced),
// the overlay's options and layout, the actions' notice and error lines and
// where the files are kept; Join History the recorded joins and leaves.
// It shows what its setters hand it and asks for changes through
// `SettingsActions`, showing what the answers say.
#include "discord/overlay/overlay_state.hpp"
#include "storage/join_history.hpp"
#include "storage/settings_store.hpp"
#include "storage/view_options.hpp"
#include "ui/views/settings_actions.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace parlo::ui::views {

class CopyField;
class JoinHistoryTab;
class SettingsStyle;

class SettingsWindow : public QWidget {
public:
    enum class Tab { General, JoinHistory };

    explicit SettingsWindow(SettingsActions actions, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // The settings as loaded and each settings-changed.
    void set_settings(const storage::SettingsView& settings);
    // Each overlay-state: only its status and message are shown here.
    void set_status(discord::overlay::OverlayStatus status, std::optional<std::string> message);
    // Where the files are kept; none when the program cannot say.
    void set_config_folder(std::optional<QString> folder);
    // The layout as loaded and each view-options-changed.
    void set_view_options(const storage::ViewOptions& options);
    // Each join-history-updated.
    void set_join_history(const storage::JoinHistory& entries);
    // Loading failed: the error line says why.
    void show_error(const QString& text);
    // What the start-at-login option is called on this system.
    void set_start_at_login_label(const QString& label);

    void show_tab(Tab tab);
    Tab tab() const { return tab_; }

    // The parts tests and the window's wiring reach.
    struct Parts {
        QLabel* status = nullptr;
        QTabBar* tabs = nullptr;  // General, Join History
        QFrame* connect_panel = nullptr;
        QPushButton* connect = nullptr;
        QLabel* token_hint = nullptr;
        QFrame* no_builtin_panel = nullptr;
        QToolButton* advanced = nullptr;
        QWidget* advanced_body = nullptr;
        QLabel* advanced_hint = nullptr;
        QLineEdit* client_id = nullptr;
        QLineEdit* secret = nullptr;
        QPushButton* show_secret = nullptr;
        CopyField* redirect_uri = nullptr;
        CopyField* rpc_origin = nullptr;
        QPushButton* submit = nullptr;
        QLabel* own_token_hint = nullptr;
        // Disconnect and Re-authorize: in the connect panel, and under Advanced for an own application.
        QPushButton* disconnect[2] = {};
        QPushButton* reauthorize[2] = {};
        QLabel* opacity_value = nullptr;
        QSlider* opacity = nullptr;
        std::vector<QCheckBox*> toggles;
        QLabel* launch_hint = nullptr;
        std::vector<QCheckBox*> layout_flags;
        std::vector<QRadioButton*> row_sizes;
        QLabel* layout_error = nullptr;
        QLabel* notice = nullptr;
        QLabel* error = nullptr;
        QLabel* path_note = nullptr;
        JoinHistoryTab* history = nullptr;
    };
    const Parts& parts() const { return parts_; }

private:
    void build_general(QVBoxLayout* column);
    QFrame* build_connect_panel(QWidget* page);
    QFrame* build_credentials(QWidget* page);
    QFrame* build_overlay_options(QWidget* page);
    QFrame* build_layout(QWidget* page);
    void connection_buttons(QWidget* parent, QLayout* row, int which);

    void refresh();
    void refresh_layout();
    void save();
    void flip(std::size_t toggle);
    void change_layout(const nlohmann::json& changes);
    // Runs a connection action: busy, clear the lines, call, report.
    void run(std::function<void(std::function<void(std::optional<QString> error)>)> work, QString notice,
             bool clear_notice, bool reauthorize = false);
    void set_notice(std::optional<QString> text);
    void set_error(std::optional<QString> text);

    SettingsActions actions_;
    std::unique_ptr<SettingsStyle> style_;
    Parts parts_;
    QWidget* general_ = nullptr;
    Tab tab_ = Tab::General;

    std::optional<storage::SettingsView> settings_;
    std::optional<storage::ViewOptions> options_;
    discord::overlay::OverlayStatus status_ = discord::overlay::OverlayStatus::Idle;
    std::optional<std::string> message_;
    QString launch_label_;
    bool busy_ = false;
    bool secret_edited_ = false;
    std::optional<bool> built_in_shown_;
    // The status a notice was given under, and whether Re-authorize gave it.
    struct Given {
        discord::overlay::OverlayStatus status;
        std::optional<std::string> message;
        bool reauthorize;
    };
    std::optional<Given> given_;
};

}  // namespace parlo::ui::views
