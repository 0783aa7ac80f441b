/*
 * Implements the mask and key rules shared by the card windows. FormatMaskText fills a mask's
 * digit places in order. TCardNumberEntry keeps only digits, changed at their end by KeyDown or
 * replaced by SetFromText, and derives both the text shown and the caret position from
 * FormatMaskText with the card-number mask. ExpiryAutoSlash and FilterCharacters are stand-alone
 * text helpers.
 */
#include "records/cards/CardFields.h"

#include <Qt>

namespace qm {

namespace {
// ASCII 0 to 9 only; QChar::isDigit would also accept digits of other scripts.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
} // namespace

QString FormatMaskText(const QString& mask, const QString& digits)
{
    QString text;
    int next = 0;
    for (QChar m : mask) {
        if (m == QLatin1Char('0')) {
            // Stops at the first digit place without a digit, after copying the literals before
            // it: "1234" gives "1234 ".
            if (next >= digits.size())
                break;
            text += digits.at(next++);
        } else {
            text += m;
        }
    }
    // Without this, a mask starting with literals would return them when no digits are held.
    if (next == 0)
        return {};
    return text;
}

int MaskDigitPlaces(const QString& mask) { return int(mask.count(QLatin1Char('0'))); }

int TCardNumberEntry::GetMaxLength() { return MaskDigitPlaces(QLatin1String(kCardNumberMask)); }

TCardNumberEntry::TKeyOutcome TCardNumberEntry::KeyDown(int key, const QString& text)
{
    if (key == Qt::Key_Backspace) {
        if (FDigits.isEmpty())
            return koIgnored;
        // Only the last digit goes, wherever the caret stands.
        FDigits.chop(1);
        return koAccepted;
    }
    if (text.isEmpty() || !text.at(0).isPrint())
        return koNotMine;
    // A key that brings more than one character is refused, even if all of them are digits.
    if (text.size() == 1 && IsDigit(text.at(0))) {
        if (FDigits.size() >= GetMaxLength())
            return koIgnored;
        FDigits += text.at(0);
        return koAccepted;
    }
    return koRefused;
}

void TCardNumberEntry::SetFromText(const QString& text)
{
    FDigits.clear();
    // Non-digits are skipped and digits past the 16th dropped: "1234-5678" keeps "12345678".
    for (QChar c : text)
        if (IsDigit(c) && FDigits.size() < GetMaxLength())
            FDigits += c;
}

QString TCardNumberEntry::Display() const { return FormatMaskText(QLatin1String(kCardNumberMask), FDigits); }

// Three digits give "123", so the caret is at 3; four give "1234 ", so it is at 5.
int TCardNumberEntry::GetCaretPos() const { return int(Display().size()); }

QString ExpiryAutoSlash(const QString& text)
{
    // "1225" gives "12/25"; "12/5" and texts of two characters or fewer come back unchanged.
    if (text.size() > 2 && text.at(2) != QLatin1Char('/'))
        return text.left(2) + QLatin1Char('/') + text.mid(2);
    return text;
}

QString FilterCharacters(const QString& text, const QString& allowed)
{
    QString out;
    for (QChar c : text)
        if (allowed.contains(c))
            out += c;
    return out;
}

} // namespace qm
