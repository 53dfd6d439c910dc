#pragma once

// The note editor's mode: writer hides the Markdown syntax (serif prose),
// source shows the raw Markdown styled in place (monospaced). The raw values
// "writer" and "source" are what the editor stores for the user's choice.

#include <QString>
#include <array>
#include <optional>
#include <ostream>

namespace vorn {

enum class EditorMode { writer, source };

inline constexpr std::array<EditorMode, 2> allEditorModes{EditorMode::writer, EditorMode::source};

inline QString rawValue(EditorMode mode) {
    return mode == EditorMode::writer ? QStringLiteral("writer") : QStringLiteral("source");
}

// Exactly "writer" or "source", letter case included; nothing otherwise.
inline std::optional<EditorMode> editorModeFromRawValue(const QString& raw) {
    if (raw == QLatin1String("writer"))
        return EditorMode::writer;
    if (raw == QLatin1String("source"))
        return EditorMode::source;
    return std::nullopt;
}

inline QString displayName(EditorMode mode) {
    return mode == EditorMode::writer ? QStringLiteral("Writer") : QStringLiteral("Source");
}

// Platform symbol names; the icon lookup maps them to drawable icons.
inline QString iconName(EditorMode mode) {
    return mode == EditorMode::writer ? QStringLiteral("pencil")
                                      : QStringLiteral("chevron.left.forwardslash.chevron.right");
}

inline constexpr EditorMode toggled(EditorMode mode) {
    return mode == EditorMode::writer ? EditorMode::source : EditorMode::writer;
}

inline std::ostream& operator<<(std::ostream& os, EditorMode mode) {
    return os << rawValue(mode).toStdString();
}

} // namespace vorn
