#pragma once

// Process-wide cache of measured node title sizes. A caller describes a
// measurement by a Key and passes the function that performs it; the cache
// returns the size stored for an equal key or runs the function once and
// stores its result.
//
// Keys are equal when all five fields are: titles as Unicode text (canonically
// equivalent strings are equal), the numbers as doubles (0 equals -0, a NaN
// equals nothing) and the forms. The cache holds at most 512 entries; the
// miss that finds it full empties it first.
//
// Any thread may call size(); one non-recursive lock guards the storage and is
// never held while measuring, so a measurement may itself ask the cache.

#include "VornCore/Base/Geometry.h"

#include <QString>
#include <cstddef>
#include <functional>

namespace vorn::TitleSizeCache {

enum class Form { card, symbolTitle };

class Key {
public:
    Key(QString title, double fontSize, double minimumWidth, double preferredWidth, Form form = Form::card);

    const QString& title() const { return title_; }
    double fontSize() const { return fontSize_; }
    double minimumWidth() const { return minimumWidth_; }
    double preferredWidth() const { return preferredWidth_; }
    Form form() const { return form_; }
    void setForm(Form form) { form_ = form; }

    std::size_t hash() const;
    friend bool operator==(const Key& a, const Key& b);

private:
    QString title_;
    QString normalizedTitle_; // NFC, for equality and hashing
    double fontSize_;
    double minimumWidth_;
    double preferredWidth_;
    Form form_;
};

constexpr std::size_t capacity = 512;

Size size(const Key& key, const std::function<Size(const Key&)>& measure);

// Measurements performed since start or the last reset.
long long measureCount();
std::size_t entryCount();
void resetForTesting();

} // namespace vorn::TitleSizeCache
