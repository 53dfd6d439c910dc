#pragma once

// The names of a link's two ends. They keep the LinkGeometry namespace of the
// curve code that draws them; links themselves ask which end is which.

namespace vorn::LinkGeometry {

// `source` is the tail (at the link's sourceNodeID), `target` the head. Not coded.
enum class EndpointRole { source, target };

} // namespace vorn::LinkGeometry
