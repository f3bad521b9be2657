/*
 * Turns a named icon into vector shapes and strokes them at the wanted size. paint_icon scales the
 * painter to the 24-unit grid and walks the list that shapes() returns, handing path strings to
 * PathReader and building rectangles and circles directly. PathReader keeps a position in the
 * string, so its helpers must be called in the order in which the data is written.
 */
#include "ui/views/icons.hpp"

#include <QPainterPath>

#include <cctype>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace parlo::ui::views {
namespace {

// The shapes of an icon in grid units: path data in the usual short form
// (M L H V C A Z, relative and absolute), rounded rectangles and circles.
struct Shape {
    // The kind decides which fields count: a path uses data, a rectangle x, y, w, h and the corner
    // radius r, a circle its centre x, y and radius r.
    enum Kind { Path, Rect, Circle } kind;
    std::string_view data = {};
    double x = 0, y = 0, w = 0, h = 0, r = 0;
    bool filled = false;
};

// Reads a path string once from front to back. It holds a view, not a copy, so the text must
// outlive it; the literals in shapes() do.
class PathReader {
public:
    explicit PathReader(std::string_view d) : d_(d) {}

    QPainterPath read() {
        QPainterPath path;
        char command = 0;
        QPointF at, start;
        // The comma operator skips separators before each end test, so trailing spaces don't count
        // as another command.
        while (skip(), i_ < d_.size()) {
            // Without a new letter the last command stays in force, so "l1 2 3 4" draws two lines.
            // The casts matter because the cctype functions are undefined for negative char
            // values.
            if (std::isalpha(static_cast<unsigned char>(d_[i_]))) command = d_[i_++];
            const bool rel = std::islower(static_cast<unsigned char>(command));
            // Relative commands count from the current point, absolute ones from the grid's
            // origin. Both control points and the end of a curve use this same base.
            const QPointF base = rel ? at : QPointF();
            switch (std::tolower(static_cast<unsigned char>(command))) {
            case 'm': {
                // Separate declarators are evaluated from left to right. Two number() calls as
                // arguments of one QPointF call could run in either order and swap x and y.
                const double x = number(), y = number();
                at = base + QPointF(x, y);
                start = at;
                path.moveTo(at);
                command = rel ? 'l' : 'L';  // further pairs are lines
                break;
            }
            case 'l': {
                const double x = number(), y = number();
                at = base + QPointF(x, y);
                path.lineTo(at);
                break;
            }
            // Only one coordinate changes; the other keeps its value from the current point.
            case 'h': at.setX((rel ? at.x() : 0) + number()); path.lineTo(at); break;
            case 'v': at.setY((rel ? at.y() : 0) + number()); path.lineTo(at); break;
            case 'c': {
                const double a = number(), b = number(), c = number(), d = number(), e = number(), f = number();
                path.cubicTo(base + QPointF(a, b), base + QPointF(c, d), base + QPointF(e, f));
                at = base + QPointF(e, f);
                break;
            }
            case 'a': {
                const double r = number();
                number();  // the second radius: these arcs are circular
                number();  // no rotation
                const bool large = number() != 0;
                const bool sweep = number() != 0;
                const double x = number(), y = number();
                const QPointF to = base + QPointF(x, y);
                arc(path, at, to, r, large, sweep);
                // The current point takes the exact end from the data, so rounding inside arc()
                // doesn't build up over later relative commands.
                at = to;
                break;
            }
            // Takes no numbers, so a new letter or the end of the data must follow. Relative
            // commands after it count from the start of the subpath.
            case 'z':
                path.closeSubpath();
                at = start;
                break;
            default: return path;  // not a form these icons use
            }
        }
        return path;
    }

private:
    void skip() {
        while (i_ < d_.size() && (d_[i_] == ' ' || d_[i_] == ',')) ++i_;
    }
    // Reads one number and stops at the first character that can't belong to it. A sign or a
    // second dot starts the next number, so "2.2-.7" gives 2.2 and then -0.7. Exponents aren't
    // read, and arc flags need a separator, since "01" would count as one number. std::stod throws
    // if no digits are found, so the data must hold every number its commands need.
    double number() {
        skip();
        std::size_t j = i_;
        if (j < d_.size() && (d_[j] == '-' || d_[j] == '+')) ++j;
        bool dot = false;
        while (j < d_.size() && (std::isdigit(static_cast<unsigned char>(d_[j])) || (d_[j] == '.' && !dot))) {
            if (d_[j] == '.') dot = true;
            ++j;
        }
        const double v = std::stod(std::string(d_.substr(i_, j - i_)));
        i_ = j;
        return v;
    }
    // A circular arc from `from` to `to` (the endpoint form turned into a
    // centre and two angles).
    static void arc(QPainterPath& path, QPointF from, QPointF to, double r, bool large, bool sweep) {
        // Half the vector from the end to the start; the centre is worked out relative to the
        // middle of the chord.
        const double x1p = (from.x() - to.x()) / 2, y1p = (from.y() - to.y()) / 2;
        const double lambda = (x1p * x1p + y1p * y1p) / (r * r);
        // Ends further apart than the diameter can't lie on the circle, so the radius grows until
        // they just fit.
        if (lambda > 1) r *= std::sqrt(lambda);
        const double num = r * r * r * r - r * r * y1p * y1p - r * r * x1p * x1p;
        const double den = r * r * y1p * y1p + r * r * x1p * x1p;
        // Two circles pass through both ends, and the flags choose the centre's side. The lower
        // limit of 0 keeps a tiny negative rounding error out of the square root.
        const double coef = (large != sweep ? 1 : -1) * std::sqrt(std::max(0.0, num / den));
        const double cxp = coef * y1p, cyp = -coef * x1p;
        const QPointF c(cxp + (from.x() + to.x()) / 2, cyp + (from.y() + to.y()) / 2);
        const double t1 = std::atan2((y1p - cyp) / r, (x1p - cxp) / r);
        double dt = std::atan2((-y1p - cyp) / r, (-x1p - cxp) / r) - t1;
        // atan2 differences may run the wrong way round, so a full turn is added or taken off to
        // match the sweep flag. For the microphone's arc from (19, 11) to (5, 11) with radius 7,
        // the centre is (12, 11), t1 is 0 and dt is pi: a half circle through the bottom.
        if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
        if (sweep && dt < 0) dt += 2 * std::numbers::pi;
        // Qt counts angles the other way round (y grows downwards here).
        path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -t1 * 180 / std::numbers::pi,
                   -dt * 180 / std::numbers::pi);
    }

    std::string_view d_;
    std::size_t i_ = 0;
};

// Shapes come in drawing order, later ones on top. A value outside the enum gives an empty list,
// and nothing is drawn.
std::vector<Shape> shapes(Icon icon) {
    switch (icon) {
    case Icon::MicOff:
        return {{Shape::Rect, {}, 9, 2, 6, 12, 3},
                {Shape::Path, "M19 10v1a7 7 0 0 1-14 0v-1M12 18v4M8 22h8M3 3l18 18"}};
    case Icon::HeadphonesOff:
        return {{Shape::Path, "M3 18v-6a9 9 0 0 1 18 0v6"},
                {Shape::Path, "M21 19a2 2 0 0 1-2 2h-1v-6h3zM3 19a2 2 0 0 0 2 2h1v-6H3z"},
                {Shape::Path, "M3 3l18 18"}};
    case Icon::Pin: return {{Shape::Path, "M9 3h6M10 3v6l-3 4v2h10v-2l-3-4V3M12 15v6"}};
    case Icon::ClickThrough:
        return {{Shape::Path, "M4 9V5a1 1 0 0 1 1-1h4M15 4h4a1 1 0 0 1 1 1v4M20 15v4a1 1 0 0 1-1 1h-4M9 20H5a1 1 0 0 1-1-1v-4"},
                {Shape::Circle, {}, 12, 12, 0, 0, 2.5, true}};
    case Icon::Gear:
        // The two literals join into one string; the space that ends the first keeps "-2" and
        // "1.4" from being read as "-21.4".
        return {{Shape::Path,
                 "M19.3 10l2.6.6v2.8l-2.6.6-.7 1.8 1.4 2.2-2 2-2.2-1.4-1.8.7-.6 2.6h-2.8l-.6-2.6-1.8-.7-2.2 1.4-2-2 "
                 "1.4-2.2-.7-1.8-2.6-.6v-2.8l2.6-.6.7-1.8L4 6l2-2 2.2 1.4 1.8-.7.6-2.6h2.8l.6 2.6 1.8.7L18 4l2 2-1.4 2.2z"},
                {Shape::Circle, {}, 12, 12, 0, 0, 3}};
    case Icon::AlignLeft: return {{Shape::Path, "M4 6h16M4 10h10M4 14h16M4 18h10"}};
    case Icon::AlignRight: return {{Shape::Path, "M4 6h16M10 10h10M4 14h16M10 18h10"}};
    case Icon::Lock: return {{Shape::Rect, {}, 5, 11, 14, 10, 2}, {Shape::Path, "M8 11V7a4 4 0 0 1 8 0v4"}};
    case Icon::Message: return {{Shape::Path, "M21 12a8 8 0 0 1-11.6 7.1L4 20l1.1-4.6A8 8 0 1 1 21 12z"}};
    case Icon::Person: return {{Shape::Circle, {}, 12, 8, 0, 0, 4}, {Shape::Path, "M4 21a8 8 0 0 1 16 0"}};
    case Icon::Speaker:
        return {{Shape::Path, "M11 5 6 9H3v6h3l5 4z"}, {Shape::Path, "M15.5 8.5a5 5 0 0 1 0 7M18.5 5.5a9 9 0 0 1 0 13"}};
    case Icon::ChevronRight: return {{Shape::Path, "m9 6 6 6-6 6"}};
    case Icon::Mouse:
        // The zeros in the last shape only fill the unused fields up to the filled flag.
        return {{Shape::Rect, {}, 6, 3, 12, 18, 6},
                {Shape::Path, "M12 3v7M6 10h12"},
                {Shape::Path, "M12 3a6 6 0 0 1 6 6v1h-6z", 0, 0, 0, 0, 0, true}};
    case Icon::PhoneIn:
        return {{Shape::Path, "M5 3h3l2 5-2.5 1.5a11 11 0 0 0 6 6L15 13l5 2v3a2 2 0 0 1-2 2A16 16 0 0 1 3 5a2 2 0 0 1 2-2z"},
                {Shape::Path, "M16 3v5h5M22 2l-6 6"}};
    case Icon::PhoneOff:
        return {{Shape::Path, "M5 3h3l2 5-2.5 1.5a11 11 0 0 0 6 6L15 13l5 2v3a2 2 0 0 1-2 2A16 16 0 0 1 3 5a2 2 0 0 1 2-2z"},
                {Shape::Path, "M22 2 2 22"}};
    case Icon::Hash: return {{Shape::Path, "M4 9h16M4 15h16M10 3 8 21M16 3l-2 18"}};
    case Icon::Trash: return {{Shape::Path, "M3 6h18M8 6V4h8v2M19 6l-1 14H6L5 6M10 11v6M14 11v6"}};
    }
    return {};
}

}  // namespace

void paint_icon(QPainter& p, Icon icon, const QRectF& box, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // The pen is scaled along with the shapes: in a 16-pixel box the stroke of 2 becomes about
    // 1.33 pixels.
    p.scale(box.width() / 24, box.height() / 24);
    QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (const Shape& s : shapes(icon)) {
        QPainterPath path;
        switch (s.kind) {
        case Shape::Path: path = PathReader(s.data).read(); break;
        case Shape::Rect: path.addRoundedRect(QRectF(s.x, s.y, s.w, s.h), s.r, s.r); break;
        case Shape::Circle: path.addEllipse(QPointF(s.x, s.y), s.r, s.r); break;
        }
        // A filled circle is drawn without an outline so that it keeps its radius: a stroke of 2
        // would widen 2.5 to 3.5. Filled paths keep theirs.
        p.setPen(s.filled && s.kind == Shape::Circle ? Qt::NoPen : pen);
        p.setBrush(s.filled ? QBrush(colour) : Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

}  // namespace parlo::ui::views
