#pragma once

// A 1280 × 800 window showing one canvas view of a canvas state, with every
// standard render layer installed, as the main window draws a canvas: what
// the benchmarks that time a presented frame draw into. Header-only, since
// only the benchmarks that link the application use it.

#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/CanvasLayerInstallation.h"
#include "Vorn/Window/CanvasLayers.h"
#include "Vorn/Window/CanvasView.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"

#include "Vorn/tests/CanvasStateServicesTestSupport.h"

#include <QWidget>

namespace bench {

struct CanvasWindow {
    explicit CanvasWindow(vorn::CanvasState& state)
        : tools(QColor(Qt::black), true, vorn::ColorScheme::light, std::nullopt, true),
          view(state, layout, tools, theme, &window,
               vorn::CanvasView::Services{onboarding, coordinator, analytics,
                                          vorn::testing::testVaultManager(), nodes, toasts}) {
        window.resize(1280, 800);
        view.host().setGeometry(window.rect());
        vorn::registerStandardCanvasLayers();
        vorn::installCanvasLayers(view.host().layerStack(),
                                  vorn::CanvasLayerEnvironment{state, theme, tools, view.host(),
                                                               vorn::testing::testVaultManager(), toasts});
        window.show();
    }
    vorn::MetalCanvasLayerStack& surface() { return view.host().layerStack(); }

    vorn::ThemeManager theme;
    vorn::DrawingToolState tools;
    vorn::OnboardingManager onboarding;
    vorn::PostHogAnalyticsService analytics;
    vorn::NodeFactory nodes{vorn::testing::testVaultManager(), vorn::testing::testCRDTCoordinator()};
    vorn::VaultCoordinator coordinator;
    vorn::ToastManager toasts;
    vorn::CanvasWindowLayout layout;
    QWidget window;
    vorn::CanvasView view;
};

} // namespace bench
