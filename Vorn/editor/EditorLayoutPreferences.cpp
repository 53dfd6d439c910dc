#include "Vorn/editor/EditorLayoutPreferences.h"

#include <QSettings>
#include <cmath>

namespace vorn {

QString rawValue(EditorPresentation presentation) {
    switch (presentation) {
    case EditorPresentation::floating:
        return u"floating"_qs;
    case EditorPresentation::docked:
        return u"docked"_qs;
    case EditorPresentation::fullScreen:
        return u"fullScreen"_qs;
    }
    return u"docked"_qs;
}

std::optional<EditorPresentation> editorPresentationFromRawValue(const QString& raw) {
    for (auto p : {EditorPresentation::floating, EditorPresentation::docked, EditorPresentation::fullScreen})
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

namespace layout_preferences_detail {

std::optional<double> numberOf(const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !v.isValid())
        return std::nullopt;
    return d;
}

} // namespace layout_preferences_detail

using namespace layout_preferences_detail;

EditorLayoutPreferences::EditorLayoutPreferences(QSettings& settings, QString deviceKey, bool prefersDocked,
                                                 QObject* parent)
    : QObject(parent), settings_(settings), deviceKey_(std::move(deviceKey)) {
    presentation_ =
        editorPresentationFromRawValue(settings_.value(presentationKeyPrefix + deviceKey_).toString())
            .value_or(prefersDocked ? EditorPresentation::docked : EditorPresentation::floating);
    const QString widthKey = dockedWidthKeyPrefix + deviceKey_;
    // An old default of 420 is dropped so the width falls back to the current default.
    if (deviceKey_ == u"mac" && numberOf(settings_.value(widthKey)) == 420.0)
        settings_.remove(widthKey);
    if (settings_.contains(widthKey))
        dockedWidth_ = numberOf(settings_.value(widthKey)).value_or(0);
    const QVariant size = settings_.value(floatingSizeKeyPrefix + deviceKey_);
    const QVariantList list = size.toList();
    if (list.size() == 2) {
        const auto w = numberOf(list.at(0)), h = numberOf(list.at(1));
        if (w && h)
            floatingSize_ = QSizeF(*w, *h);
    }
}

void EditorLayoutPreferences::setPreferredPresentation(EditorPresentation presentation) {
    const EditorPresentation old = presentation_;
    presentation_ = presentation;
    emit preferredPresentationChanged();
    if (old != presentation)
        settings_.setValue(presentationKeyPrefix + deviceKey_, rawValue(presentation));
}

void EditorLayoutPreferences::setDockedWidth(double width) {
    const double old = dockedWidth_;
    dockedWidth_ = width;
    emit dockedWidthChanged();
    if (old != width || std::isnan(old) || std::isnan(width))
        settings_.setValue(dockedWidthKeyPrefix + deviceKey_, width);
}

void EditorLayoutPreferences::setFloatingSize(QSizeF size) {
    const QSizeF old = floatingSize_;
    floatingSize_ = size;
    emit floatingSizeChanged();
    const bool differs = old.width() != size.width() || old.height() != size.height() ||
                         std::isnan(size.width()) || std::isnan(size.height()) || std::isnan(old.width()) ||
                         std::isnan(old.height());
    if (differs)
        settings_.setValue(floatingSizeKeyPrefix + deviceKey_, QVariantList{size.width(), size.height()});
}

double EditorLayoutPreferences::clampedDockedWidth(double translation, double width, double containerWidth) {
    const double upper = std::max(440.0, std::min(containerWidth - 560, 0.6 * containerWidth));
    const double candidate = std::max(width - translation, 440.0);
    double v = std::min(upper, candidate);
    if (std::abs(v - 600) <= 12)
        v = 600;
    return std::min(upper, std::max(440.0, v));
}

QRectF EditorLayoutPreferences::clampedFloatingFrame(QPointF translation, QRectF frame, QRectF bounds) {
    const double width = std::min(std::max(frame.width(), bounds.right() - 20 - frame.left()),
                                  std::max(frame.width() + translation.x(), 360.0));
    const double height = std::min(std::max(frame.height(), bounds.bottom() - 20 - frame.top()),
                                   std::max(frame.height() + translation.y(), 420.0));
    return QRectF(frame.topLeft(), QSizeF(width, height));
}

} // namespace vorn
