#pragma once

// The one choice of the window top bar: compact (58 points high) or regular
// (68). Stored as a Bool under "canvas.compactBar." + device key (no
// separator); a missing key reads as regular. Every assignment publishes and
// then writes the key, also when the value did not change.
//
// The window's preferences are over the run's settings store and the
// device key "mac". The settings object outlives the preferences. GUI
// thread only.

#include <QObject>
#include <QString>

class QSettings;

namespace vorn {

class WindowTopBarPreferences final : public QObject {
    Q_OBJECT

public:
    inline static const QString keyPrefix = QStringLiteral("canvas.compactBar.");

    WindowTopBarPreferences(QSettings& defaults, const QString& deviceKey, QObject* parent = nullptr);

    bool isCompact() const { return isCompact_; }
    void setIsCompact(bool compact);
    const QString& key() const { return key_; }

signals:
    void isCompactChanged(bool compact);

private:
    bool isCompact_ = false;
    QSettings& defaults_;
    QString key_;
};

} // namespace vorn
