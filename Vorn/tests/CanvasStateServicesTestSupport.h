#pragma once

// The services a canvas state under test is made with, as the application
// gives them to its own: the shared Vault manager, relations and excerpt
// services that do nothing, a Tesseract handwriting recognizer and the
// not-configured AI step. Tests
// swap any of them through the state's own members.

#include "Vorn/Canvas/Ink/HandwritingRecognition.h"
#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "Vorn/Canvas/Links/CanvasRelationService.h"
#include "Vorn/Canvas/Marks/CanvasExcerptService.h"
#include "Vorn/Canvas/State/CanvasStateServices.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/sync/CRDTCoordinator.h"

namespace vorn::testing {

inline VaultManager& testVaultManager() {
    return VaultManager::shared();
}

inline CRDTCoordinator& testCRDTCoordinator() {
    return CRDTCoordinator::shared();
}

inline CanvasStateServices canvasStateServices(CRDTCoordinator& crdt = testCRDTCoordinator()) {
    static CanvasRelationService relations;
    static CanvasExcerptService excerpts;
    static TesseractTextRecognizer recognizer;
    static AIRecognitionClient aiRecognition;
    return CanvasStateServices{testVaultManager(), relations, excerpts, recognizer, aiRecognition, crdt};
}

} // namespace vorn::testing
