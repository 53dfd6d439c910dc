#include "VornCore/Canvas/Input/InkStrokeLookup.h"

#include "VornCore/Canvas/Input/InkSampleSelection.h"

namespace vorn {

InkStrokeLookup::InkStrokeLookup(std::span<const InkStroke> strokes) : count_(strokes.size()) {
    byID_.reserve(qsizetype(strokes.size()));
    for (const InkStroke& s : strokes)
        byID_[s.id].push_back({&s, InkSampleSelection::boundingBox(s)});
}

InkStrokeLookup::InkStrokeLookup(std::span<const SharedInkStroke> strokes) : count_(strokes.size()) {
    byID_.reserve(qsizetype(strokes.size()));
    for (const SharedInkStroke& s : strokes)
        byID_[s.id()].push_back({&s.stroke(), s.hasSamples() ? s.sampleBounds() : Rect(0, 0, 0, 0)});
}

std::span<const InkStrokeLookup::Entry> InkStrokeLookup::find(const QString& id) const {
    if (const auto it = byID_.constFind(id); it != byID_.cend())
        return *it;
    return {};
}

} // namespace vorn
