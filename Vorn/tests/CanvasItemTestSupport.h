#pragma once

// Notes, links and excerpts made in one line, for the tests of the canvas
// state, its core and the canvas state manager.

#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace vorn::testing {

inline NoteNode makeNode(const QString& title, Rect bounds = Rect(0, 0, 120, 80),
                         std::optional<QString> ref = std::nullopt) {
    NoteNode node = NoteNode::make(QUuid::createUuid(), title, bounds);
    node.ref = std::move(ref);
    return node;
}

// A node-to-node link; the type is set without restyling the link.
inline Link makeLink(const QUuid& source, const QUuid& target, LinkType type = LinkType::interfile,
                     std::optional<QString> label = std::nullopt) {
    Link link = Link::nodeToNode(QUuid::createUuid(), source, target);
    link.type = type;
    link.label = std::move(label);
    return link;
}

inline Excerpt makeExcerpt(QString text = QStringLiteral("quote")) {
    Excerpt excerpt;
    excerpt.id = QUuid::createUuid();
    excerpt.bounds = Rect{{0, 0}, {100, 40}};
    excerpt.ocrText = std::move(text);
    return excerpt;
}

} // namespace vorn::testing
