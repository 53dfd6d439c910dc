#pragma once

// Handwriting recognition state of one mark.

namespace vorn {

enum class MarkRecognitionStatus { reading, failed };

} // namespace vorn
