#pragma once
// A process-wide service whose instance can be swapped: `get()` is the
// installed instance, or a default built on first use while none is
// installed. `install` takes an instance the caller keeps alive for as long
// as it stays installed; nullptr restores the default. GUI thread only.
//
// Each service keeps its own `shared()`/`setShared()` and forwards here, so
// callers and tests see one spelling for every service.

namespace vorn {

template <class Service>
class InstalledService {
public:
    static Service& get() {
        static Service fallback;
        return installed_ ? *installed_ : fallback;
    }
    static void install(Service* service) { installed_ = service; }

private:
    static inline Service* installed_ = nullptr;
};

} // namespace vorn
