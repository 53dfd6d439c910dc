#include "VornCore/Document/NodeAppearance.h"

namespace vorn {

std::optional<QString> symbolName(NodeAppearance a) {
    switch (a) {
    case NodeAppearance::card:
    case NodeAppearance::decision:
    case NodeAppearance::terminal:
        return std::nullopt;
    case NodeAppearance::user:
        return QStringLiteral("person");
    case NodeAppearance::developer:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case NodeAppearance::player:
        return QStringLiteral("gamecontroller");
    case NodeAppearance::client:
        return QStringLiteral("desktopcomputer");
    case NodeAppearance::mobileApp:
        return QStringLiteral("iphone");
    case NodeAppearance::service:
        return QStringLiteral("gearshape.2");
    case NodeAppearance::api:
        return QStringLiteral("gearshape");
    case NodeAppearance::database:
        return QStringLiteral("cylinder");
    case NodeAppearance::server:
        return QStringLiteral("server.rack");
    case NodeAppearance::queue:
        return QStringLiteral("rectangle.stack");
    case NodeAppearance::cache:
        return QStringLiteral("memorychip");
    case NodeAppearance::cloud:
        return QStringLiteral("cloud");
    case NodeAppearance::storage:
        return QStringLiteral("externaldrive");
    case NodeAppearance::external:
        return QStringLiteral("arrow.up.right.square");
    case NodeAppearance::component:
        return QStringLiteral("puzzlepiece.extension");
    case NodeAppearance::auth:
        return QStringLiteral("lock.shield");
    case NodeAppearance::loadBalancer:
        return QStringLiteral("arrow.triangle.branch");
    case NodeAppearance::ux:
        return QStringLiteral("cursorarrow.click.2");
    }
    return std::nullopt;
}

QString displayName(NodeAppearance a) {
    if (a == NodeAppearance::mobileApp)
        return QStringLiteral("Mobile App");
    if (a == NodeAppearance::loadBalancer)
        return QStringLiteral("Load Balancer");
    QString raw = QString::fromLatin1(rawValue(a));
    return raw.left(1).toUpper() + raw.mid(1);
}

NodeAppearanceFamily family(NodeAppearance a) {
    if (a == NodeAppearance::card)
        return NodeAppearanceFamily::card;
    return symbolName(a) ? NodeAppearanceFamily::symbol : NodeAppearanceFamily::shape;
}

double defaultFontSize(NodeAppearance a) {
    return a == NodeAppearance::card ? 17 : 14;
}

} // namespace vorn
