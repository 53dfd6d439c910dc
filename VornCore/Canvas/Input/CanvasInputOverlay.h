#pragma once

// The transient overlay a gesture shows (marquee, creation rectangle, held
// circle, held line), derived from the input state alone so views never look
// inside CanvasInputState. World points.

#include "VornCore/Canvas/Input/CanvasInputState.h"

#include <iosfwd>
#include <variant>

namespace vorn {

struct CanvasInputOverlay {
    struct Marquee {
        Rect rectWorld;
        friend bool operator==(const Marquee&, const Marquee&) = default;
    };
    struct CreationRect {
        RectangleCreationKind kind;
        Rect rectWorld;
        friend bool operator==(const CreationRect&, const CreationRect&) = default;
    };
    struct CircleHeld {
        ArmedCircle circle;
        friend bool operator==(const CircleHeld&, const CircleHeld&) = default;
    };
    struct Line {
        ArmedLine line;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };

    std::variant<Marquee, CreationRect, CircleHeld, Line, None> value = None{};

    static CanvasInputOverlay from(const CanvasInputState& state);
    static Rect rectWorld(Point from, Point to) { return rectSpanning(from, to); }

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const CanvasInputOverlay&, const CanvasInputOverlay&) = default;
};

void PrintTo(const CanvasInputOverlay& o, std::ostream* os);

} // namespace vorn
