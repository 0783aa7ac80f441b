#pragma once
#include <QChar>
#include <QStringView>

namespace qm {

// Where a line of text may break, as Qt's text layout breaks it: at the
// places Unicode's line breaking rules allow (QTextBoundaryFinder::Line),
// and before and after a blank that is not a no-break space. A no-break
// space (U+00A0, U+2007, U+202F) counts as a blank for QChar::isSpace, but
// no line breaks there; a word joiner (U+2060, U+FEFF) is no blank at all.

// A blank at which a line may break (a space, a tab, a line break).
bool BreakingBlank(QChar c);

// The most characters of the text in a row that no line may break between
// (the blanks a line may break at are not counted: they hang past the end
// of a line). A long one is laid out again for every line it fills when
// lines break between words.
qsizetype LongestUnbreakableRun(QStringView text);

} // namespace qm
