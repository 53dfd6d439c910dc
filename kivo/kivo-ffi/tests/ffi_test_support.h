#pragma once
// Helpers of the object-API tests: unwrapping results with the error shown
// on failure, and small callback objects that record what they are told.

#include "kivo-ffi/kivo_doc.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kivo::ffi::test {

// The value of a result; a failed result fails the test with its error.
template <class T>
T ok(Result<T> r, const char* what = "") {
    if (!r) {
        std::ostringstream os;
        os << r.error();
        ADD_FAILURE() << what << " failed: " << os.str();
        if constexpr (std::is_default_constructible_v<T>) {
            return T{};
        } else {
            std::abort();
        }
    }
    return std::move(*r);
}

inline void ok(Result<void> r, const char* what = "") {
    if (!r) {
        std::ostringstream os;
        os << r.error();
        ADD_FAILURE() << what << " failed: " << os.str();
    }
}

struct RecordingSubscriber : Subscriber {
    std::vector<DiffEvent> events;
    void on_diff(const DiffEvent& diff) override { events.push_back(diff); }
};

inline std::shared_ptr<KivoDoc> new_doc(PeerID peer) {
    auto doc = ok(KivoDoc::new_());
    ok(doc->set_peer_id(peer), "set_peer_id");
    return doc;
}

} // namespace kivo::ffi::test
