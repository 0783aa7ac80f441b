/*
 * Finds the longest stretch of text that a line layout cannot split. It walks Unicode line
 * boundaries and also treats breaking blanks as break points.
 */
#include "core/ui/LineBreaks.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace qm {

bool BreakingBlank(QChar c) { return c.isSpace() && c.decompositionTag() != QChar::NoBreak; }

qsizetype LongestUnbreakableRun(QStringView text)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype next = breaks.toNextBoundary(); // (-1 past the last)
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each boundary restarts the run, and blanks also reset it without being counted; for
        // example, "ab cd" gives 2.
        if (i == next) {
            run = 0;
            next = breaks.toNextBoundary();
        }
        if (BreakingBlank(text[i]))
            run = 0;
        else
            longest = std::max(longest, ++run);
    }
    return longest;
}

} // namespace qm
