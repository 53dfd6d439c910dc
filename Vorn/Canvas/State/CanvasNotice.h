#pragma once

// A short message the canvas model raises for the user (a refused drop, a
// duplicate link, a failed note save, ...). The model does not show it: the
// window it is wired to shows it as a toast with this text, style and
// duration, and with the action button when one is given. A plain value.

#include <QString>
#include <functional>
#include <optional>

namespace vorn {

struct CanvasNotice {
    enum class Style { info, warning };

    CanvasNotice(QString message, Style style, double duration = 2.0)
        : message(std::move(message)), style(style), duration(duration) {}

    QString message;
    Style style = Style::info;
    double duration = 2.0; // seconds
    std::optional<QString> actionLabel;
    std::function<void()> action;
};

} // namespace vorn
