#pragma once

// The services a canvas state works through, given by its owner. None is
// owned; each outlives the state.

namespace vorn {

class AIRecognitionClient;
class CanvasExcerptService;
class CanvasRelationService;
class CRDTCoordinator;
class TextRecognizer;
class VaultManager;

struct CanvasStateServices {
    // Reads of excerpt sources, drops, note writes and the note files that
    // undo and redo of a node creation remove and write back.
    VaultManager& vault;
    // The relations and excerpt subsystems.
    CanvasRelationService& relations;
    CanvasExcerptService& excerpts;
    // The on-device recognizer of the canvas's handwriting.
    TextRecognizer& textRecognizer;
    // The backend's AI step after a reading of it.
    AIRecognitionClient& aiRecognition;
    // Where a renamed note's new text is published.
    CRDTCoordinator& crdt;
};

} // namespace vorn
