#pragma once

// Converts between a text mark's stored form (plain text plus style runs)
// and styled text for drawing and editing. Style to attribute mapping:
//   bold           font with bold weight          recognised by QFont::bold()
//   italic         italic font                    QFont::italic()
//   highlight      backgroundColor = highlight    any backgroundColor present
//   strikethrough  strikethroughStyle = 1         a non-zero int
//   code           fixed-pitch system font        QFont::fixedPitch()
// Style lists always follow MarkTextStyle's order. Stateless; any thread
// once a QGuiApplication exists.

#include "VornCore/Document/Mark.h"
#include "VornCore/Text/StyledText.h"

#include <QColor>
#include <QFont>
#include <optional>
#include <vector>

namespace vorn::MarkRichText {

Qt::Alignment nativeAlignment(WritingTextAlignment alignment);

// Always font, foregroundColor and paragraphAlignment; backgroundColor with
// highlight; strikethroughStyle with strikethrough.
StyledText::Attributes attributes(const std::vector<MarkTextStyle>& styles, const QFont& font,
                                  const QColor& textColor, const QColor& highlightColor,
                                  WritingTextAlignment textAlignment);
std::vector<MarkTextStyle> styles(const StyledText::Attributes& attributes);

// Touching runs with equal styles come out as one; nothing when no range is styled.
std::optional<std::vector<MarkTextRun>> runs(const StyledText& text);

// The mark's text (empty when absent) with the base attributes everywhere
// and each valid run's styles over its range; runs outside the text or
// empty are skipped.
StyledText attributedText(const Mark& mark, const QFont& font, const QColor& textColor,
                          const QColor& highlightColor);

// Markdown parsed by the Markdown engine and restyled for a mark: over each
// run the engine's inline keys ("vorn.inlineBold", ... holding true) become
// the mark attributes of those styles; the engine's own keys stay.
StyledText noteAttributedText(const QString& markdown, const QFont& font, const QColor& textColor,
                              const QColor& highlightColor, WritingTextAlignment textAlignment);
// A new text mark (fresh id, dates now, left-aligned) of the Markdown's
// plain text and style runs, in the mark font at zoom 1 and the given size.
Mark noteTextMark(const QString& markdown, Point at, std::optional<double> width, double fontSize);

// Markdown of styled text, derived only from its visible styling; syntax
// characters outside code are marked to be written literally.
QString markdown(const StyledText& text);
// A mark's text as Markdown (mark font at zoom 1 and size 17).
QString markdown(const Mark& mark);

} // namespace vorn::MarkRichText
