#pragma once

// What the node store asks of the links-and-relations side: bring relation
// links in line with the wikilink mentions in the notes' Markdown. The
// default changes nothing; the relations subsystem installs the real one on
// the canvas state, tests install a recording one. GUI thread only.

#include <QString>
#include <QUuid>
#include <map>

namespace vorn {

class CanvasState;

class CanvasRelationService {
public:
    virtual ~CanvasRelationService() = default;

    // `unsavedNoteText`: note Markdown not yet on disk, by node identifier.
    virtual void relinkRelations(CanvasState& state, const std::map<QUuid, QString>& unsavedNoteText) {
        (void)state;
        (void)unsavedNoteText;
    }
};

} // namespace vorn
