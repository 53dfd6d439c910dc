#pragma once

// An optional value held out of line, for record types that contain
// themselves (a mark's pending drop holds marks). Copies are deep and
// equality compares values, so the owner stays a plain value type. T may be
// incomplete wherever the holder is copied, compared or destroyed; it must
// be complete where a value is put in.

#include <cassert>
#include <utility>

namespace vorn {

template <class T>
class IndirectOptional {
public:
    IndirectOptional() = default;
    IndirectOptional(const T& value) { emplace(value); }
    IndirectOptional(T&& value) { emplace(std::move(value)); }
    IndirectOptional(const IndirectOptional& other) { copyFrom(other); }
    IndirectOptional(IndirectOptional&& other) noexcept { swap(other); }
    IndirectOptional& operator=(const IndirectOptional& other) {
        if (this != &other) {
            IndirectOptional copy(other);
            swap(copy);
        }
        return *this;
    }
    IndirectOptional& operator=(IndirectOptional&& other) noexcept {
        IndirectOptional moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~IndirectOptional() { reset(); }

    template <class... Args>
    T& emplace(Args&&... args) {
        reset();
        value_ = new T(std::forward<Args>(args)...);
        ops_ = &opsFor;
        return *value_;
    }
    void reset() {
        if (value_)
            ops_->destroy(value_);
        value_ = nullptr;
        ops_ = nullptr;
    }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() {
        assert(value_);
        return *value_;
    }
    const T& operator*() const {
        assert(value_);
        return *value_;
    }
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }

    friend bool operator==(const IndirectOptional& a, const IndirectOptional& b) {
        if (!a.value_ || !b.value_)
            return !a.value_ && !b.value_;
        return a.ops_->equal(a.value_, b.value_);
    }

private:
    struct Ops {
        void (*destroy)(T*);
        T* (*clone)(const T*);
        bool (*equal)(const T*, const T*);
    };
    static constexpr Ops opsFor{
        [](T* p) { delete p; },
        [](const T* p) { return new T(*p); },
        [](const T* a, const T* b) { return *a == *b; },
    };

    void copyFrom(const IndirectOptional& other) {
        if (other.value_) {
            value_ = other.ops_->clone(other.value_);
            ops_ = other.ops_;
        }
    }
    void swap(IndirectOptional& other) noexcept {
        std::swap(value_, other.value_);
        std::swap(ops_, other.ops_);
    }

    T* value_ = nullptr;
    const Ops* ops_ = nullptr;
};

} // namespace vorn
