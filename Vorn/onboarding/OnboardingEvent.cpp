#include "Vorn/onboarding/OnboardingEvent.h"

#include <array>

namespace vorn {

std::string_view OnboardingEvent::caseName() const {
    static constexpr std::array<std::string_view, std::variant_size_v<Value>> names{
        "markTextCommitted", "excerptAttached",     "markConnected",         "inkWritten",
        "circleNodeCreated", "nodeEditedByTyping",  "nodeEditedByInkAppend", "nodeLinkCreated",
        "linkLabelChanged",  "linkInspectorOpened", "drawingToolSelected",   "linkInspectorClosed"};
    return names[value.index()];
}

} // namespace vorn
