// GNOME's animation switch as the desktop's wish for reduced motion, read
// from schemas compiled for the test and a backend held in memory, so the
// machine's own settings play no part.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_folder.hpp"
#include "ui/linux/gnome_motion.hpp"

#pragma push_macro("signals")
#undef signals
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#pragma pop_macro("signals")

namespace parlo::ui {
namespace {

// Both arguments are pasted in as raw XML, so a case can leave out or change any attribute of the
// one schema.
std::string schema_list(const std::string& attributes, const std::string& key) {
    return "<schemalist><schema " + attributes + ">" + key + "</schema></schemalist>";
}

// The path says where the values are stored. The last case drops it, and GSettings cannot open
// such a schema unless the caller supplies a path.
const std::string interface = R"(id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/")";
const std::string animations = R"(<key name="enable-animations" type="b"><default>true</default></key>)";

// The answer is the switch inverted: animations on gives false, off gives true. Whatever keeps the
// switch from being read gives no value, which is not the same as false.
TEST(GnomeMotion, OnlyAnAnimationsSwitchTurnedOffAsksAndAnythingMissingLeavesItUnsaid) {
    struct Case {
        const char* name;
        std::string schemas;
        std::optional<bool> stored;  // the user's value, else the schema's default
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"animations on", schema_list(interface, animations), std::nullopt, false},
        {"turned off by the user", schema_list(interface, animations), false, true},
        {"no such schema", schema_list(R"(id="org.example.other" path="/org/example/other/")", animations), std::nullopt,
         std::nullopt},
        {"the schema without the key",
         schema_list(interface, R"(<key name="gtk-theme" type="s"><default>'Adwaita'</default></key>)"), std::nullopt,
         std::nullopt},
        {"the key of another type",
         schema_list(interface, R"(<key name="enable-animations" type="s"><default>'yes'</default></key>)"),
         std::nullopt, std::nullopt},
        {"the schema without a path", schema_list(R"(id="org.gnome.desktop.interface")", animations), std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        testing::TempFolder dir;
        // glib-compile-schemas picks up files ending in .gschema.xml and writes its compiled
        // result into the same folder, where the schema source then looks for it.
        dir.write("test.gschema.xml", c.schemas);
        const std::string compile = "glib-compile-schemas '" + dir.path().string() + "'";
        ASSERT_EQ(std::system(compile.c_str()), 0) << c.name;
        GError* error = nullptr;
        // The null parent keeps the system's installed schemas out of the lookup, so "no such
        // schema" also holds on a machine that runs GNOME.
        GSettingsSchemaSource* source =
            g_settings_schema_source_new_from_directory(dir.path().c_str(), nullptr, /*trusted=*/TRUE, &error);
        ASSERT_NE(source, nullptr) << c.name << ": " << (error ? error->message : "");
        // A new backend for each case, so the value stored by one cannot reach the next.
        GSettingsBackend* backend = g_memory_settings_backend_new();
        // The value is written through the same backend that gnome_reduces_motion is given below.
        // The one case that stores something has a schema with a path and a boolean key, which
        // these calls need.
        if (c.stored) {
            GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", FALSE);
            GSettings* settings = g_settings_new_full(schema, backend, nullptr);
            g_settings_set_boolean(settings, "enable-animations", *c.stored);
            g_object_unref(settings);
            g_settings_schema_unref(schema);
        }

        EXPECT_EQ(gnome_reduces_motion(source, backend), c.expected) << c.name;

        g_object_unref(backend);
        g_settings_schema_source_unref(source);
    }
}

}  // namespace
}  // namespace parlo::ui
