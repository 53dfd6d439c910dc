#pragma once

// The presentation attribute keys of StyledText, the stand-ins for the
// platform's text attributes. Values:
//   font                QFont
//   foregroundColor     QColor
//   backgroundColor     QColor (any value, clear included, shows a highlight)
//   strikethroughStyle  int, 1 = single line, 0 = none
//   paragraphAlignment  int holding a Qt::Alignment flag

namespace vorn::TextAttributeKeys {

inline constexpr const char* font = "font";
inline constexpr const char* foregroundColor = "foregroundColor";
inline constexpr const char* backgroundColor = "backgroundColor";
inline constexpr const char* strikethroughStyle = "strikethroughStyle";
inline constexpr const char* paragraphAlignment = "paragraphAlignment";

} // namespace vorn::TextAttributeKeys
