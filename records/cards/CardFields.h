#pragma once
#include <QChar>
#include <QString>

namespace qm {

// The card-field rules both card windows share.

// The display mask of a card number: four groups of four digit places ('0')
// separated by blanks; the blanks are not part of the value.
inline constexpr char kCardNumberMask[] = "0000 0000 0000 0000";

// Places the digits of `digits` into the digit places ('0') of the mask in
// order; the literal characters between them are copied. The text ends after
// the last filled place and the literals that directly follow it, so the
// caret can stand at its end ("1234" gives "1234 "). Extra digits are
// dropped; no digits give an empty text.
QString FormatMaskText(const QString& mask, const QString& digits);

// The number of digit places of a mask (16 for the card-number mask).
int MaskDigitPlaces(const QString& mask);

// The digits a card-number field holds, independent of what it displays.
// Key strokes only grow or shrink the held digits at their end, whatever
// the caret position: Backspace drops the last digit, a digit character is
// appended while fewer than 16 are held, every other character is refused.
class TCardNumberEntry {
public:
    enum TKeyOutcome {
        koAccepted, // the held digits changed
        koIgnored,  // nothing to do (Backspace on no digits, or a full number)
        koRefused,  // a character that may not reach the field
        koNotMine   // not a character key (arrows, Tab, Enter...): the field handles it
    };

    static int GetMaxLength(); // 16

    // Backspace is Qt::Key_Backspace; text is the key's character(s).
    TKeyOutcome KeyDown(int key, const QString& text);

    // Replaces the held digits by the digits of a text (a pasted value, a
    // loaded card): every other character is dropped, at most 16 are kept.
    void SetFromText(const QString& text);
    void Clear() { FDigits.clear(); }

    QString Digits() const { return FDigits; }
    // The number as the field shows it (through the mask); empty for none.
    QString Display() const;
    // Where the caret goes: right after the last held digit in the masked
    // text, the blank after a complete group included (0, 3 for three
    // digits, 5 for four); the end of the text for a full number.
    int GetCaretPos() const;

private:
    QString FDigits;
};

// The expiry field's auto-slash: a text longer than 2 characters whose
// third character is not "/" gets one there ("1225" -> "12/25", "122" ->
// "12/2"); any other text comes back unchanged.
QString ExpiryAutoSlash(const QString& text);

// The characters a security code or a telephone field accepts.
inline constexpr char kDigitCharacters[] = "1234567890";
// The text with every character outside `allowed` removed.
QString FilterCharacters(const QString& text, const QString& allowed);

} // namespace qm
