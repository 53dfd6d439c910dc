#include "Vorn/Vault/Services/CanvasDocuments/CanvasViewportSnapshot.h"

#include "Vorn/Vault/Services/Index/WorkspaceIndexVaultPathHash.h"
#include "VornCore/Canvas/Presentation/ZoomLimits.h"
#include "VornCore/JSON/JSONWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>

namespace vorn {

namespace {

double limitedZoom(double zoom) {
    // The minimum for anything not above it, NaN included (it fails every comparison).
    if (!(zoom > ZoomLimits::minimumScale))
        return ZoomLimits::minimumScale;
    return std::min(zoom, ZoomLimits::maximumScale);
}

// An optional number field: absent or null is no value; any other
// non-number makes the whole snapshot invalid.
struct ViewportNumberField {
    bool valid = true;
    std::optional<double> value;
};

ViewportNumberField viewportNumber(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (!it->is_number())
        return {false, std::nullopt};
    return {true, it->get<double>()};
}

} // namespace

CanvasViewportSnapshot::CanvasViewportSnapshot(double zoom, Size pan, Size viewportSize) : zoomScale(zoom) {
    if (viewportSize.width > 0 && viewportSize.height > 0) {
        const double c = limitedZoom(zoom);
        centerWorld =
            Point{(viewportSize.width * 0.5 - pan.width) / c, (viewportSize.height * 0.5 - pan.height) / c};
    } else {
        panWidth = pan.width;
        panHeight = pan.height;
    }
}

Size CanvasViewportSnapshot::panOffset(Size size) const {
    if (centerWorld) {
        const double c = limitedZoom(zoomScale);
        return {size.width * 0.5 - c * centerWorld->x, size.height * 0.5 - c * centerWorld->y};
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {panWidth.value_or(nan), panHeight.value_or(nan)};
}

std::optional<QByteArray> CanvasViewportSnapshot::encoded() const {
    nlohmann::json object = nlohmann::json::object();
    object["zoomScale"] = zoomScale;
    if (centerWorld)
        object["centerWorld"] = nlohmann::json::array({centerWorld->x, centerWorld->y});
    if (panWidth)
        object["panWidth"] = *panWidth;
    if (panHeight)
        object["panHeight"] = *panHeight;
    auto text = JSONWriter::write(object);
    if (!text)
        return std::nullopt;
    return QByteArray::fromStdString(*text);
}

std::optional<CanvasViewportSnapshot> CanvasViewportSnapshot::decode(const QByteArray& bytes) {
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    CanvasViewportSnapshot snapshot;
    const ViewportNumberField zoom = viewportNumber(json, "zoomScale");
    if (!zoom.value)
        return std::nullopt;
    snapshot.zoomScale = *zoom.value;
    if (const auto it = json.find("centerWorld"); it != json.end() && !it->is_null()) {
        if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
            return std::nullopt;
        snapshot.centerWorld = Point{(*it)[0].get<double>(), (*it)[1].get<double>()};
    }
    const ViewportNumberField panWidth = viewportNumber(json, "panWidth");
    const ViewportNumberField panHeight = viewportNumber(json, "panHeight");
    if (!panWidth.valid || !panHeight.valid)
        return std::nullopt;
    snapshot.panWidth = panWidth.value;
    snapshot.panHeight = panHeight.value;
    return snapshot;
}

std::ostream& operator<<(std::ostream& os, const CanvasViewportSnapshot& s) {
    os << "CanvasViewportSnapshot(zoom " << s.zoomScale;
    if (s.centerWorld)
        os << ", center (" << s.centerWorld->x << ", " << s.centerWorld->y << ")";
    if (s.panWidth || s.panHeight)
        os << ", pan (" << (s.panWidth ? std::to_string(*s.panWidth) : "none") << ", "
           << (s.panHeight ? std::to_string(*s.panHeight) : "none") << ")";
    return os << ")";
}

QString canvasViewportKey(const QString& relativePath, const QUrl& vaultRoot) {
    return QString::fromLatin1(canvasViewportKeyPrefix) + vaultPathHash(vaultRoot) + "." + relativePath;
}

QString lastOpenedCanvasKey(const QUrl& vaultRoot) {
    return QString::fromLatin1(lastOpenedCanvasKeyPrefix) + vaultPathHash(vaultRoot);
}

void storeViewportSnapshot(QSettings& defaults, const CanvasViewportSnapshot& snapshot,
                           const QString& relativePath, const QUrl& vaultRoot) {
    if (relativePath.isEmpty())
        return;
    const auto bytes = snapshot.encoded();
    if (!bytes)
        return;
    defaults.setValue(canvasViewportKey(relativePath, vaultRoot), *bytes);
}

std::optional<CanvasViewportSnapshot> loadViewportSnapshot(QSettings& defaults, const QString& relativePath,
                                                           const QUrl& vaultRoot) {
    const QVariant value = defaults.value(canvasViewportKey(relativePath, vaultRoot));
    if (!value.isValid())
        return std::nullopt;
    return CanvasViewportSnapshot::decode(value.toByteArray());
}

void storeLastOpenedCanvasRelativePath(QSettings& defaults, const QString& relativePath,
                                       const QUrl& vaultRoot) {
    if (relativePath.isEmpty())
        return;
    defaults.setValue(lastOpenedCanvasKey(vaultRoot), relativePath);
}

} // namespace vorn
