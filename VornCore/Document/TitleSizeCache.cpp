#include "VornCore/Document/TitleSizeCache.h"

#include <QHashFunctions>
#include <mutex>
#include <unordered_map>

namespace vorn::TitleSizeCache {

namespace {

struct KeyHash {
    std::size_t operator()(const Key& k) const { return k.hash(); }
};

struct State {
    std::mutex lock;
    std::unordered_map<Key, Size, KeyHash> storage;
    long long measured = 0;
};

State& state() {
    static State s;
    return s;
}

// 0 and -0 hash alike.
std::size_t hashDouble(double d) {
    return std::hash<double>{}(d + 0.0);
}

} // namespace

Key::Key(QString title, double fontSize, double minimumWidth, double preferredWidth, Form form)
    : title_(std::move(title)), normalizedTitle_(title_.normalized(QString::NormalizationForm_C)),
      fontSize_(fontSize), minimumWidth_(minimumWidth), preferredWidth_(preferredWidth), form_(form) {}

std::size_t Key::hash() const {
    std::size_t h = qHash(normalizedTitle_);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(hashDouble(fontSize_));
    mix(hashDouble(minimumWidth_));
    mix(hashDouble(preferredWidth_));
    mix(static_cast<std::size_t>(form_));
    return h;
}

bool operator==(const Key& a, const Key& b) {
    return a.fontSize_ == b.fontSize_ && a.minimumWidth_ == b.minimumWidth_ &&
           a.preferredWidth_ == b.preferredWidth_ && a.form_ == b.form_ &&
           a.normalizedTitle_ == b.normalizedTitle_;
}

Size size(const Key& key, const std::function<Size(const Key&)>& measure) {
    State& s = state();
    {
        std::lock_guard guard(s.lock);
        auto it = s.storage.find(key);
        if (it != s.storage.end())
            return it->second;
    }
    Size measured = measure(key);
    std::lock_guard guard(s.lock);
    if (s.storage.size() >= capacity)
        s.storage.clear(); // keeps the bucket array
    s.storage.insert_or_assign(key, measured);
    ++s.measured;
    return measured;
}

long long measureCount() {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.measured;
}

std::size_t entryCount() {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.storage.size();
}

void resetForTesting() {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.storage.clear();
    s.measured = 0;
}

} // namespace vorn::TitleSizeCache
