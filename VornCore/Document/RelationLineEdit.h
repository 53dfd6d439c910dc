#pragma once

// Edits of one relation line, which is expected to hold exactly one
// wikilink. Unlike Mentions there is no code-region exclusion and the
// wikilink's inner text is kept whole (alias and heading included). Pure.

#include "VornCore/Text/TextRange.h"

#include <QString>
#include <optional>
#include <vector>

namespace vorn::RelationLineEdit {

std::vector<TextRange> tokenRanges(const QString& line);
bool hasExactlyOneToken(const QString& line);
// The following need exactly one wikilink and give nothing otherwise.
std::optional<QString> tokenTitle(const QString& line);
std::optional<QString> rewritingToken(const QString& line, const QString& toTitle);
std::optional<QString> removingToken(const QString& line);

QString insertingToken(const QString& title, const QString& into);

} // namespace vorn::RelationLineEdit
