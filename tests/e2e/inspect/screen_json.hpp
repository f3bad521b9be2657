#pragma once
// What the inspection writes of a widget on the screen: rectangles in the X
// server's pixels (a widget's coordinates mapped to the screen and scaled by
// its window's device pixel ratio), the X window of a top-level, and texts.
#include <QRect>
#include <QRegion>
#include <QString>

#include <nlohmann/json.hpp>

class QWidget;

namespace parlo::e2e::inspect {

using Json = nlohmann::ordered_json;

// `local` in `w`'s coordinates, as {x, y, width, height} on the screen; null
// when it is empty.
Json screen_rect(const QWidget* w, const QRect& local);
// The whole widget on the screen.
Json screen_rect(const QWidget* w);
// Every rectangle of a region of `w`, on the screen.
Json screen_region(const QWidget* w, const QRegion& region);
// The X window id as xwininfo writes it ("0x1a00003").
std::string window_id(const QWidget* top);
std::string text(const QString& s);

}  // namespace parlo::e2e::inspect
