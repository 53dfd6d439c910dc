#pragma once

// The trimming rules shared by the text operations of notes.
//   spaces and tabs: the Unicode space separators and the tab
//   white space and newlines: those plus the line terminators and the other
//   Unicode white space (QChar::isSpace)
//   spaces, tabs and line breaks: exactly the spaces and tabs above and the
//   line terminators, nothing else (the rule of the synced note and index texts)

#include <QString>

namespace vorn::text {

bool isSpaceOrTab(QChar c);
bool isLineTerminator(QChar c); // \n \v \f \r U+0085 U+2028 U+2029

QString trimmingSpacesAndTabs(const QString& s);
QString trimmingWhitespaceAndNewlines(const QString& s);
QString trimmingSpacesTabsAndLineBreaks(const QString& s);
QString trimmingLineBreaks(const QString& s);

} // namespace vorn::text
