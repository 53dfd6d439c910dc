#pragma once

// Whether a window's settings sheet is shown. Each window keeps one and
// hands it to what opens settings (the top bar's settings button and sync
// glyph, the "Settings…" menu item); the sheet follows `isPresented`.
// GUI thread only.

#include <QObject>

namespace vorn {

class SettingsPresentation : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isPresented() const { return isPresented_; }
    void setIsPresented(bool value);

signals:
    void isPresentedChanged(bool value);

private:
    bool isPresented_ = false;
};

} // namespace vorn
