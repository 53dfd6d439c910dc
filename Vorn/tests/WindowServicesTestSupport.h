#pragma once

// The services a window under test is handed, owned by the test: a canvas
// state manager and a node factory over the Vault manager and CRDT
// coordinator the test's canvas states share, and a tutorial, Vault
// coordinator, analytics service and toasts of their own. A test that
// watches one of them hands in its own through the matching member before it
// takes `window()`.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/WindowServices.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "Vorn/sync/CRDTCoordinator.h"

#include "CanvasStateServicesTestSupport.h"

namespace vorn::testing {

class WindowTestServices {
public:
    WindowServices window() {
        return WindowServices{vaultManager ? *vaultManager : ownVaultManager_,
                              canvasStateManager ? *canvasStateManager : ownCanvasStates_,
                              nodeFactory ? *nodeFactory : ownNodes_,
                              onboarding ? *onboarding : ownOnboarding_,
                              vaultCoordinator ? *vaultCoordinator : ownCoordinator_,
                              analytics ? *analytics : ownAnalytics_,
                              toastManager()};
    }
    // The toasts the window shows: the test's own, or those of this object,
    // which its canvas state manager shows too.
    ToastManager& toastManager() { return toasts ? *toasts : ownToasts_; }

    // The test's own replacements, each kept alive by the test.
    VaultManager* vaultManager = nullptr;
    CanvasStateManager* canvasStateManager = nullptr;
    NodeFactory* nodeFactory = nullptr;
    OnboardingManager* onboarding = nullptr;
    VaultCoordinator* vaultCoordinator = nullptr;
    PostHogAnalyticsService* analytics = nullptr;
    ToastManager* toasts = nullptr;

private:
    VaultManager& ownVaultManager_ = testVaultManager();
    ToastManager ownToasts_;
    CanvasStateManager ownCanvasStates_{ownVaultManager_, testCRDTCoordinator(), ownToasts_, 2.0};
    NodeFactory ownNodes_{ownVaultManager_, testCRDTCoordinator()};
    OnboardingManager ownOnboarding_;
    VaultCoordinator ownCoordinator_;
    PostHogAnalyticsService ownAnalytics_;
};

} // namespace vorn::testing
