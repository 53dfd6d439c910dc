#pragma once

// Link geometry: the names of a link's two ends.

namespace vorn::LinkGeometry {

// `source` is the tail (at the link's sourceNodeID), `target` the head. Not coded.
enum class EndpointRole { source, target };

} // namespace vorn::LinkGeometry
