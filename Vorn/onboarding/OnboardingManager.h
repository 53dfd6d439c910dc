#pragma once

// The tutorial as the rest of the application reaches it: features hand it
// what the user did (`handle`) with the canvas it happened on.
//
// `shared()` is the process-wide manager. Until the tutorial installs its own
// it is a default that ignores every event. `setShared` installs a manager
// the caller keeps alive (the application, or a test's recorder); nullptr
// restores the default. GUI thread only.

#include "Vorn/onboarding/OnboardingEvent.h"

#include <QUrl>
#include <optional>

namespace vorn {

class CanvasState;

class OnboardingManager {
public:
    virtual ~OnboardingManager() = default;

    // Matches the event against the running tutorial; the default ignores it.
    virtual void handle(const OnboardingEvent& event, const std::optional<QUrl>& canvasPath);
    // Attaches the window's canvas state as the tutorial canvas (weakly) and
    // gives its tab controller the navigation guard; the default does nothing.
    virtual void bindTutorialCanvas(CanvasState& canvasState);

    static OnboardingManager& shared();
    static void setShared(OnboardingManager* manager);
};

} // namespace vorn
