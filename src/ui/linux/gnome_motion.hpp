#pragma once
// GNOME's animation switch, "enable-animations" of the schema
// org.gnome.desktop.interface, read through GSettings. GSettings aborts the
// process on a schema it cannot find or a key it does not have, so the
// schema, its key, its path and the value's type are all looked at first:
// any of them missing means the desktop does not say.
// (Qt's `signals` keyword would break GIO's headers, which use the word.)
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <optional>

namespace parlo::ui {

// "enable-animations" turned off, looked up among `schemas` and read from
// `backend`; each null means GIO's default (the installed schemas, the
// user's dconf database).
std::optional<bool> gnome_reduces_motion(GSettingsSchemaSource* schemas, GSettingsBackend* backend);

}  // namespace parlo::ui
