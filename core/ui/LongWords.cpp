#include "core/ui/LongWords.h"

#include "core/ui/LineBreaks.h"

#include <QFontMetrics>

namespace qm {
namespace {

// The text with each word wider than width (a run between the blanks or
// line breaks a line may break at: words joined by a no-break space are one
// word to the label's layout) given by wide, which appends its form to the
// result; the other words and the blanks are kept as they are.
template <class TWide>
QString WithWideWords(const QString& text, const QFontMetrics& metrics, int width, qsizetype room, TWide wide)
{
    QString result;
    result.reserve(room);
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        const QString word = text.mid(start, end - start);
        if (word.isEmpty() || metrics.horizontalAdvance(word) <= width)
            result += word;
        else
            wide(result, word);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (BreakingBlank(c)) {
            flush(i);
            result += c;
            start = i + 1;
        }
    }
    flush(text.size());
    return result;
}

} // namespace

QString ElideLongWords(const QString& text, const QFontMetrics& metrics, int width, bool* elided)
{
    if (elided)
        *elided = false;
    if (width <= 0)
        return text;
    return WithWideWords(text, metrics, width, text.size(), [&](QString& result, const QString& word) {
        result += metrics.elidedText(word, Qt::ElideMiddle, width);
        if (elided)
            *elided = true;
    });
}

QString BreakLongWords(const QString& text, const QFontMetrics& metrics, int width)
{
    if (width <= 0)
        return text;
    static const QString separators = QStringLiteral("/\\-_.");
    return WithWideWords(text, metrics, width, text.size() + text.size() / 8, [](QString& result, const QString& word) {
        for (qsizetype i = 0; i < word.size(); ++i) {
            result += word.at(i);
            if (separators.contains(word.at(i)) && i + 1 < word.size())
                result += QChar(0x200B);
        }
    });
}

} // namespace qm
