#pragma once

// What goes with a handwriting recognition to the AI recogniser: why the ink
// is read (the hint) and where it was written on the canvas: the node it
// belongs to, up to 5 nodes that node names with wikilinks, up to 5 other
// nodes within 200 world points of the ink, the text an earlier recognition
// stored on the annotation, and the on-device recogniser's alternatives.
// A node never appears twice in one context.
//
// Snippets: the note's body (front matter removed) trimmed, cut after the
// limit in characters (grapheme clusters) with "…", else the stored title;
// 1200 characters for the linked node ("(empty)" when still empty), 200 for
// the others.
//
// The builder is pure. encodableDict() is the request's "context" member;
// promptSection() is the same as prompt text.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

namespace vorn {

struct OCRContextHint {
    struct Annotation {
        QUuid anchorID;
        friend bool operator==(const Annotation&, const Annotation&) = default;
    };
    struct LinkLabel {
        QUuid linkID;
        friend bool operator==(const LinkLabel&, const LinkLabel&) = default;
    };
    struct AppendToNode {
        QUuid nodeID;
        friend bool operator==(const AppendToNode&, const AppendToNode&) = default;
    };
    struct Generic {
        friend bool operator==(const Generic&, const Generic&) = default;
    };
    struct NodeCreation {
        friend bool operator==(const NodeCreation&, const NodeCreation&) = default;
    };
    std::variant<Annotation, LinkLabel, AppendToNode, Generic, NodeCreation> value;

    static OCRContextHint annotation(QUuid anchorID) { return {Annotation{anchorID}}; }
    static OCRContextHint linkLabel(QUuid linkID) { return {LinkLabel{linkID}}; }
    static OCRContextHint appendToNode(QUuid nodeID) { return {AppendToNode{nodeID}}; }
    static OCRContextHint generic() { return {Generic{}}; }
    static OCRContextHint nodeCreation() { return {NodeCreation{}}; }

    friend bool operator==(const OCRContextHint&, const OCRContextHint&) = default;
};

struct OCRContextNodeSnippet {
    QString title;   // the node's display title
    QString snippet; // the start of its note text
    friend bool operator==(const OCRContextNodeSnippet&, const OCRContextNodeSnippet&) = default;
};

struct OCRContext {
    std::optional<OCRContextNodeSnippet> linkedNode;
    std::vector<OCRContextNodeSnippet> wikilinkedNodes;
    std::vector<OCRContextNodeSnippet> nearbyNodes;
    std::optional<QString> existingAnnotationText;
    std::vector<QStringList> visionCandidates;

    // "wikilinkedNodes" and "nearbyNodes" always; "linkedNode",
    // "existingAnnotationText" (also when empty) and "visionCandidates" (when
    // not empty) only when set. Node entries are {"title", "snippet"}.
    nlohmann::json encodableDict() const;
    QString promptSection() const;

    friend bool operator==(const OCRContext&, const OCRContext&) = default;
};

namespace OCRContextService {

OCRContext buildContext(const std::vector<NoteNode>& nodes, const std::map<QString, NoteNode>& nodeMap,
                        const std::vector<Link>& links, const std::vector<Excerpt>& annotationAnchors,
                        const Rect& captureRect, const OCRContextHint& hint,
                        const std::vector<QStringList>& visionCandidates);

// The pieces, for tests and other builders.
QString nodeSnippet(const NoteNode& node, int limit);
QStringList wikilinkNames(const QString& markdown);

} // namespace OCRContextService

} // namespace vorn
