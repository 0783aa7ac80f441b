#pragma once
// Notes that Qt's text document does not give back as they went in: its
// toPlainText turns no-break spaces into spaces, line and paragraph
// separators into LF, and every line break (CR LF, a lone CR) becomes a
// paragraph of its own. The note fields keep each character as it came.
#include <QString>
#include <vector>

namespace qm::test {

struct TTrickyNote {
    const char* Name;
    QString Text;
};

inline std::vector<TTrickyNote> TrickyNotes()
{
    const QString nbsp(1, QChar(0x00A0));
    return {
        {"words joined by no-break spaces", (QString(49, QLatin1Char('x')) + nbsp).repeated(30) + QStringLiteral("end")},
        {"narrow and figure no-break spaces, a word joiner",
         QStringLiteral("10\u202F000\u2007kg and 12\u2060345\uFEFF6")},
        {"tabs", QStringLiteral("name\tvalue\t\tmore\t")},
        {"lines ended by CR LF", QStringLiteral("first\r\nsecond\r\n\r\nlast\r\n")},
        {"lines ended by a lone CR", QStringLiteral("first\rsecond\r\rlast")},
        {"line and paragraph separators", QStringLiteral("first\u2028second\u2029third\u2028")},
        {"every kind of line break", QStringLiteral("a\nb\r\nc\rd\u2028e\u2029f\n\r\ng\r\r\nh\uFDD0i\uFDD1")},
        {"emoji, skin tones and joined families",
         QString::fromUcs4(U"\U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA")},
        {"combining marks", QStringLiteral("e\u0301 a\u0308\u0304 Z\u0351\u0362\u0489 \u0915\u094D\u0937")},
        {"blanks at both ends and no-break blanks between lines",
         QStringLiteral("  lead\u00A0 \n\u00A0\n\ntrail \u00A0\u202F")},
        {"soft hyphen, zero-width space and direction marks",
         QStringLiteral("co\u00ADop\u200Bx \u200F\u05E9\u05DC\u05D5\u05DD\u200E ok")},
    };
}

} // namespace qm::test
