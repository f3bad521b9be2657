/*
 * Answers whether GNOME's animations are off, going from schema source to schema to settings to
 * value, and gives none as soon as a step yields nothing usable. The desktop-wide query is the
 * same lookup with GIO's defaults.
 */
#include "ui/linux/gnome_motion.hpp"

#include <memory>

#include "ui/desktop_motion.hpp"

namespace parlo::ui {

namespace {

constexpr const char* interface_schema = "org.gnome.desktop.interface";
constexpr const char* animations_key = "enable-animations";

// As unique_ptr deleters, these release the GLib references on the early returns too.
struct SchemaUnref {
    void operator()(GSettingsSchema* s) const { g_settings_schema_unref(s); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};

}  // namespace

std::optional<bool> gnome_reduces_motion(GSettingsSchemaSource* schemas, GSettingsBackend* backend) {
    // No default source at all when no schema is installed anywhere.
    if (schemas == nullptr) schemas = g_settings_schema_source_get_default();
    if (schemas == nullptr) return std::nullopt;
    const std::unique_ptr<GSettingsSchema, SchemaUnref> schema{
        g_settings_schema_source_lookup(schemas, interface_schema, /*recursive=*/TRUE)};
    // A schema without a path of its own cannot be opened without one.
    if (!schema || g_settings_schema_get_path(schema.get()) == nullptr ||
        !g_settings_schema_has_key(schema.get(), animations_key))
        return std::nullopt;
    // The null path stands for the schema's own, which is why a schema without one was turned away
    // above.
    const std::unique_ptr<GSettings, ObjectUnref> settings{g_settings_new_full(schema.get(), backend, nullptr)};
    const std::unique_ptr<GVariant, VariantUnref> value{g_settings_get_value(settings.get(), animations_key)};
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
    // The sense flips here: animations FALSE gives true, reduced motion wanted.
    return g_variant_get_boolean(value.get()) == FALSE;
}

std::optional<bool> desktop_asks_reduced_motion() { return gnome_reduces_motion(nullptr, nullptr); }

}  // namespace parlo::ui
