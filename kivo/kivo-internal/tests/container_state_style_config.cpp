// A style configuration for the container-state tests, built where no
// operation header is included.
#include "kivo-internal/richtext/config.h"

#include <memory>

namespace kivo {

SharedStyleConfig make_test_style_config() {
    return std::make_shared<StyleConfigMap>();
}

} // namespace kivo
