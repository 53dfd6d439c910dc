#pragma once

// What the tests of the canvas coordinator, the node-creation handler and the
// whole input pipeline share: a canvas of an open Vault wired as the canvas
// view host wires it (its Vault, note files, text recognition and file), the
// doubles of the tutorial and the Vault coordinator, a note factory whose
// notes fail, and pen paths.

#include "Vorn/Canvas/CanvasCoordinator.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"

#include "CanvasStateManagerTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "PenGestureTestSupport.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace vorn::testing {

// Records tutorial events and the canvases bound to the tutorial.
class RecordingOnboarding final : public OnboardingManager {
public:
    void handle(const OnboardingEvent& event, const std::optional<QUrl>& canvasPath) override {
        events.emplace_back(event, canvasPath);
    }
    void bindTutorialCanvas(CanvasState& canvasState) override { bound.push_back(&canvasState); }
    std::vector<std::pair<OnboardingEvent, std::optional<QUrl>>> events;
    std::vector<CanvasState*> bound;
};

// Records bound canvases and closings of the stand-alone editor.
class RecordingVaultCoordinator final : public VaultCoordinator {
public:
    void bindCanvasState(CanvasState& canvasState) override { bound.push_back(&canvasState); }
    void closeStandaloneEditor() override { ++closedEditors; }
    std::vector<CanvasState*> bound;
    int closedEditors = 0;
};

// Every note it is asked to create fails as a full disk would.
class FailingNoteFactory final : public NodeFactory {
public:
    using NodeFactory::NodeFactory;
    QCoro::Task<std::expected<CreatedNode, VaultError>> createNote(QString, Rect, QString,
                                                                   const CanvasStateAccess&) override {
        co_return std::unexpected(VaultError::operationFailed(QStringLiteral("disk full")));
    }
};

// A pen path from one point to another with a slight bow, as a hand draws a line.
inline std::vector<Point> bowedLine(Point from, Point to, int samples = 24) {
    std::vector<Point> points;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / (samples - 1);
        points.push_back(from + (to - from) * t + Point{0, 2 * std::sin(t * 3.14)});
    }
    return points;
}

// The canvas "Board.json" of an open Vault, with its note files in the Vault
// and handwriting read as `recognizedText`.
class OpenCanvasFixture : public CanvasStateManagerFixture {
protected:
    explicit OpenCanvasFixture(QString recognizedText) : recognizer(std::move(recognizedText)) {}
    void SetUp() override {
        CanvasStateManagerFixture::SetUp();
        state->vaultRoot = root();
        state->noteFileVault = manager.get();
        state->markStore().textRecognizer = &recognizer;
        state->setCurrentCanvasPath(storageURL("Board.json"));
    }

    FixedTextRecognizer recognizer;
};

// An open canvas with the drawing tools and its coordinator, the canvas
// runtime's outputs going to the coordinator.
class CanvasCoordinatorFixture : public OpenCanvasFixture {
protected:
    explicit CanvasCoordinatorFixture(QString recognizedText)
        : OpenCanvasFixture(std::move(recognizedText)) {}
    void SetUp() override {
        OpenCanvasFixture::SetUp();
        tools = std::make_unique<DrawingToolState>(QColor::fromRgbF(0, 0, 0, 1), true, ColorScheme::light,
                                                   std::nullopt, true, defaults);
        coord =
            std::make_unique<CanvasCoordinator>(*state, windowLayout, *tools, onboarding, vaultCoordinator,
                                                analytics, *manager, nodes, toastManager);
        CanvasCoordinator* c = coord.get();
        state->metalRuntime().outputHandler = [c](const CanvasMetalRuntimeOutput& output) {
            c->handle(output);
        };
    }
    void TearDown() override {
        coord.reset();
        state.reset();
        drain();
    }

    CanvasMetalRuntime& runtime() { return state->metalRuntime(); }

    RecordingOnboarding onboarding;
    RecordingVaultCoordinator vaultCoordinator;
    RecordingAnalytics analytics;
    // The factory of circle notes unless a test hands in its own.
    NodeFactory nodes{testVaultManager(), testCRDTCoordinator()};
    ToastManager toastManager;
    // The window's chrome over the canvas, as the coordinator reads it.
    CanvasWindowLayout windowLayout;
    std::unique_ptr<DrawingToolState> tools;
    std::unique_ptr<CanvasCoordinator> coord;
};

} // namespace vorn::testing
