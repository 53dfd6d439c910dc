#pragma once

// The interface's named animations and the transaction that carries one to
// the views. A model change made inside withAnimation(a, body) is an
// animated change: whoever observes the change (a change signal emitted
// during the body) reads VornAnimation::current() and animates towards the
// new state with it, through animate(); outside a body, or inside
// withoutAnimation, current() is nothing and views jump to the new state.
// Bodies nest; the innermost one decides.
//
// Curves: the ease-in-out and ease-out of the interface are the cubic
// Béziers (0.42, 0, 0.58, 1) and (0, 0, 0.58, 1); a spring is a
// SpringAnimation with the given response and damping fraction (a blend
// duration of 0: a new change retargets the running spring at once).
//
// GUI thread only.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <ostream>

class QVariantAnimation;

namespace vorn {

struct VornAnimation {
    enum class Curve { easeInOut, easeOut, spring };
    Curve curve = Curve::easeInOut;
    double duration = 0.2;         // seconds; ease curves
    double response = 0.25;        // seconds; springs
    double dampingFraction = 0.82; // springs

    static VornAnimation easeInOut(double duration) { return {Curve::easeInOut, duration, 0, 0}; }
    static VornAnimation easeOut(double duration) { return {Curve::easeOut, duration, 0, 0}; }
    static VornAnimation spring(double response, double dampingFraction) {
        return {Curve::spring, 0, response, dampingFraction};
    }

    // The canvas's named animations.
    static VornAnimation contextMenu() { return easeInOut(0.2); }
    static VornAnimation linkDeselection() { return easeInOut(0.18); }    // and label commits
    static VornAnimation primitiveSelection() { return easeInOut(0.22); } // and inspector closing
    static VornAnimation inspectorOpening() { return easeOut(0.12); }     // and the shortcut hints
    static VornAnimation dropGhostFade() { return easeOut(0.15); }
    // One shared spring for tool changes.
    static VornAnimation toolChange() { return spring(0.25, 0.82); }

    // The animation of the change being made now; nothing outside a body.
    static std::optional<VornAnimation> current();

    // Eased progress from 0 to 1 at `fraction` of the duration (ease curves).
    double easedProgress(double fraction) const;

    // Runs `apply` with the progress from 0 to 1 under this animation and
    // returns the running animation object (owned by `owner`, deleted when
    // it ends or a new animation of the same key starts on the owner).
    QObject* animate(QObject* owner, const QString& key, std::function<void(double progress)> apply) const;

    friend bool operator==(const VornAnimation&, const VornAnimation&) = default;
    friend std::ostream& operator<<(std::ostream& out, const VornAnimation& a) {
        if (a.curve == Curve::spring)
            return out << "spring(" << a.response << ", " << a.dampingFraction << ")";
        return out << (a.curve == Curve::easeOut ? "easeOut(" : "easeInOut(") << a.duration << ")";
    }
};

// The body's changes are animated with `animation`.
void withAnimation(const VornAnimation& animation, const std::function<void()>& body);
// The body's changes are not animated, even inside an animated body.
void withoutAnimation(const std::function<void()>& body);

} // namespace vorn
