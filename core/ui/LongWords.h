#pragma once
#include <QString>

class QFontMetrics;

namespace qm {

// A text for a word-wrapped label of the given width: every word (a run
// without blanks or line breaks, such as a file name or an address; a
// no-break space joins a word, as the label's layout does) that
// is wider than the label is shortened in the middle with "…", so its
// beginning and its end stay readable instead of running over both edges
// of a centred label. The rest of the text is kept as it is. *elided tells
// whether any word was shortened (the caller then shows the whole text in
// a tooltip).
QString ElideLongWords(const QString& text, const QFontMetrics& metrics, int width, bool* elided = nullptr);

// The same text with every word wider than the label given places to break
// (a zero-width space after each "/", "\\", "-", "_" and "." in it), so a
// path wraps over lines instead of running over the label's edges; nothing
// of it is left out.
QString BreakLongWords(const QString& text, const QFontMetrics& metrics, int width);

} // namespace qm
