#pragma once

// The tutorial as the rest of the application reaches it: features hand it
// what the user did (`handle`) with the canvas it happened on.
//
// This base is a default that ignores every event, until the tutorial gives
// the application one of its own. GUI thread only.

#include "Vorn/onboarding/OnboardingEvent.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"
#include "VornCore/Vault/VaultError.h"

#include <QUrl>
#include <expected>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class CanvasState;
class CanvasStateManager;

class OnboardingManager {
public:
    virtual ~OnboardingManager() = default;

    // Matches the event against the running tutorial; the default ignores it.
    virtual void handle(const OnboardingEvent& event, const std::optional<QUrl>& canvasPath);
    // Attaches the window's canvas state as the tutorial canvas (weakly) and
    // gives its tab controller the navigation guard; the default does nothing.
    virtual void bindTutorialCanvas(CanvasState& canvasState);

    // What the tutorial drives and reads of the window; the window's root
    // view installs them on appear, holding its objects weakly (a gone
    // window answers no tool and no path).
    std::function<void(DrawingTool)> selectToolHandler;
    std::function<std::optional<DrawingTool>()> currentToolProvider;
    std::function<std::optional<QUrl>()> currentCanvasPathProvider;
    // At the select-pen beat, a pen already current counts as selected; the
    // default (no tutorial) does nothing.
    virtual void checkPenAlreadySelected();
    // Reads the saved tutorial and resumes it on the tutorial canvas; the
    // default has none to restore.
    virtual QCoro::Task<void> restoreSavedTutorial(CanvasState& canvasState,
                                                   CanvasStateManager& canvasStates);

    // A Vault was opened in the window: binds the canvas tabs to it and
    // opens its first canvas (a new empty one when it has none). Fails
    // with vaultNotInitialized while no Vault root is set. The tutorial
    // adds its own preparation.
    virtual QCoro::Task<std::expected<void, VaultError>>
    handleVaultOpened(CanvasState& canvasState, CanvasStateManager& canvasStates, bool createEmptyCanvas);
    // Before another Vault is used: clears the previous Vault's tutorial
    // state while no tutorial runs; the default keeps none.
    virtual void resetForVaultSwitch();
    // Whether the user still has to sign in; the application installs it.
    std::function<bool()> needsSignInProvider;
    // What the tool palette reads of the tutorial: whether onboarding runs,
    // whether a tutorial session is under way, and the tool the current step
    // asks for. The default has no tutorial.
    virtual bool isOnboardingActive() const { return false; }
    virtual bool isTutorialActive() const { return false; }
    virtual std::optional<DrawingTool> recommendedTool() const { return std::nullopt; }
};

} // namespace vorn
