#pragma once

// The one toast of the interface: a short message in a style, shown for a
// duration, with an optional action button. A plain value.

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <string_view>

namespace vorn {

enum class ToastStyle { success, error, info, warning, link, undo, redo, circleNote };

std::string_view caseName(ToastStyle style);

struct ToastData {
    QUuid id = QUuid::createUuid();
    QString message;
    ToastStyle style = ToastStyle::info;
    double duration = 2.0; // seconds
    std::optional<QString> actionLabel;
    std::function<void()> action;
};

} // namespace vorn
