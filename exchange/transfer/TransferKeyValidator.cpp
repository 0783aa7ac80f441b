/*
 * Turns typed or pasted text into the key's grouped form or refuses it, and lays out a key in two
 * lines for display.
 */
#include "exchange/transfer/TransferKeyValidator.h"
#include "platform/transfer/TransferKey.h"

namespace qm {

QValidator::State TTransferKeyValidator::validate(QString& input, int& pos) const
{
    QString digits;
    int digitsBeforeCursor = 0;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
            // Counts the digits left of the cursor so the cursor can be put back behind the same
            // digit.
            digitsBeforeCursor += i < pos;
        } else if (!c.isSpace() && c != QLatin1Char('-')) {
            return Invalid;
        }
    }
    if (digits.size() > TransferKey::Digits)
        return Invalid;
    input = TransferKey::Grouped(digits);
    // Behind the same digit: one blank before each group begun before it.
    pos = digitsBeforeCursor + (digitsBeforeCursor > 0 ? (digitsBeforeCursor - 1) / TransferKey::GroupDigits : 0);
    return Acceptable;
}

QString KeyForDisplay(const QString& key)
{
    const QString digits = TransferKey::Parse(key);
    // Text from which Parse yields no digits is returned unchanged.
    if (digits.isEmpty())
        return key;
    const int half = TransferKey::Digits / 2;
    return TransferKey::Grouped(digits.left(half)) + QLatin1Char('\n') + TransferKey::Grouped(digits.mid(half));
}

} // namespace qm
