#include "core/ui/LongWords.h"

#include <QFontMetrics>

namespace qm {

QString ElideLongWords(const QString& text, const QFontMetrics& metrics, int width, bool* elided)
{
    if (elided)
        *elided = false;
    if (width <= 0)
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        const QString word = text.mid(start, end - start);
        if (!word.isEmpty() && metrics.horizontalAdvance(word) > width) {
            result += metrics.elidedText(word, Qt::ElideMiddle, width);
            if (elided)
                *elided = true;
        } else {
            result += word;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            flush(i);
            result += c;
            start = i + 1;
        }
    }
    flush(text.size());
    return result;
}

QString BreakLongWords(const QString& text, const QFontMetrics& metrics, int width)
{
    if (width <= 0)
        return text;
    static const QString separators = QStringLiteral("/\\-_.");
    QString result;
    result.reserve(text.size() + text.size() / 8);
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        const QString word = text.mid(start, end - start);
        if (word.isEmpty() || metrics.horizontalAdvance(word) <= width) {
            result += word;
            return;
        }
        for (qsizetype i = 0; i < word.size(); ++i) {
            result += word.at(i);
            if (separators.contains(word.at(i)) && i + 1 < word.size())
                result += QChar(0x200B);
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            flush(i);
            result += c;
            start = i + 1;
        }
    }
    flush(text.size());
    return result;
}

} // namespace qm
