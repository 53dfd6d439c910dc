#pragma once

// The 21 ways a node is drawn: a card (a box with the title inside), a symbol
// (a glyph with the title centred below it) or a shape (a geometric shape with
// the title inside). A node stores the raw value; a raw value that names no
// appearance is treated as a card.

#include "VornCore/JSON/RawEnum.h"

#include <QString>
#include <optional>

namespace vorn {

enum class NodeAppearance {
    card,
    user,
    developer,
    player,
    client,
    mobileApp,
    service,
    api,
    database,
    server,
    queue,
    cache,
    cloud,
    storage,
    external,
    component,
    auth,
    loadBalancer,
    ux,
    decision,
    terminal,
};

enum class NodeAppearanceFamily { card, symbol, shape };

template <>
struct RawEnum<NodeAppearance> {
    static constexpr std::string_view typeName = "NodeAppearance";
    static constexpr std::array<std::string_view, 21> rawValues{
        "card",     "user",      "developer", "player",       "client", "mobileApp", "service",
        "api",      "database",  "server",    "queue",        "cache",  "cloud",     "storage",
        "external", "component", "auth",      "loadBalancer", "ux",     "decision",  "terminal"};
};

// The platform symbol name of the glyph; absent for the card and the two shapes.
std::optional<QString> symbolName(NodeAppearance appearance);
// "Mobile App", "Load Balancer"; otherwise the raw value with its first letter upper-cased ("Api", "Ux").
QString displayName(NodeAppearance appearance);
NodeAppearanceFamily family(NodeAppearance appearance);
// 17 for the card, 14 for every other appearance.
double defaultFontSize(NodeAppearance appearance);

} // namespace vorn
