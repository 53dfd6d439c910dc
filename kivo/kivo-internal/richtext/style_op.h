#pragma once

// The style of one mark, shared by reference between the mark's two anchors
// and the style ranges it covers. An unmark is a style whose value is null.

#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/value.h"
#include "kivo-internal/richtext/config.h"

#include <memory>
#include <ostream>

namespace kivo {

struct StyleOp {
    Lamport lamport = 0;
    PeerID peer = 0;
    Counter cnt = 0;
    InternalString key;
    KivoValue value;
    TextStyleInfo info; // the mark's expand flag

    // The same style: all six fields equal (or the same object, which the
    // caller checks by pointer first).
    [[nodiscard]] bool same_style(const StyleOp& o) const {
        return lamport == o.lamport && peer == o.peer && cnt == o.cnt && key == o.key && value == o.value &&
               info == o.info;
    }
    friend bool operator==(const StyleOp& a, const StyleOp& b) { return a.same_style(b); }
    [[nodiscard]] IdLp idlp() const { return IdLp(peer, lamport); }
};

using SharedStyleOp = std::shared_ptr<const StyleOp>;

inline std::ostream& operator<<(std::ostream& os, const StyleOp& s) {
    return os << "StyleOp { lamport: " << s.lamport << ", peer: " << s.peer << ", cnt: " << s.cnt
              << ", key: " << s.key << ", value: " << s.value << ", info: " << s.info << " }";
}

} // namespace kivo
