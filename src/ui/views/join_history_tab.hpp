#pragma once
// The settings window's Join History tab: the switch that turns recording
// on and off, the Clear list button, and the entries newest first, each with
// its mark (joined, left, the user's own channel move), name and time.
#include "storage/join_history.hpp"
#include "storage/settings_store.hpp"
#include "ui/views/settings_actions.hpp"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace parlo::ui::views {

class JoinHistoryTab : public QWidget {
public:
    // `settings_answered` takes the settings a change of the switch answers with.
    JoinHistoryTab(const SettingsActions& actions, std::function<void(const storage::SettingsView&)> settings_answered,
                   QWidget* parent = nullptr);

    void set_settings(const std::optional<storage::SettingsView>& settings);
    void set_entries(const storage::JoinHistory& entries);
    // Asks for the entries anew (each time the tab comes up).
    void load();

    QCheckBox* enabled_box() const { return enabled_; }
    QPushButton* clear_button() const { return clear_; }
    QListWidget* list() const { return list_; }
    QLabel* empty_text() const { return empty_; }
    QLabel* error_line() const { return error_; }

private:
    void show_entries();

    const SettingsActions& actions_;
    std::function<void(const storage::SettingsView&)> settings_answered_;
    std::optional<storage::SettingsView> settings_;
    storage::JoinHistory entries_;
    QCheckBox* enabled_;
    QPushButton* clear_;
    QLabel* error_;
    QListWidget* list_;
    QLabel* empty_;
};

}  // namespace parlo::ui::views
