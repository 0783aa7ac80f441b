#include "platform/transfer/TransferKey.h"

#include <QRandomGenerator>

namespace qm::TransferKey {
namespace {

// The totally anti-symmetric quasigroup of order 10 of Damm's check digit.
constexpr unsigned char kDamm[10][10] = {
    {0, 3, 1, 7, 5, 9, 8, 6, 4, 2}, {7, 0, 9, 2, 1, 5, 4, 8, 6, 3}, {4, 2, 0, 6, 8, 7, 1, 3, 5, 9},
    {1, 7, 5, 0, 9, 8, 3, 4, 2, 6}, {6, 1, 2, 3, 0, 4, 5, 9, 7, 8}, {3, 6, 7, 4, 2, 0, 9, 5, 8, 1},
    {5, 8, 6, 9, 7, 2, 0, 1, 3, 4}, {8, 9, 4, 5, 3, 6, 2, 0, 1, 7}, {9, 4, 3, 8, 6, 1, 7, 2, 0, 5},
    {2, 5, 8, 1, 4, 3, 6, 7, 9, 0},
};

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

int CheckDigit(const QString& digits)
{
    int interim = 0;
    for (const QChar c : digits) {
        if (!IsDigit(c))
            return -1;
        interim = kDamm[interim][c.unicode() - '0'];
    }
    return interim;
}

int UnbiasedDigit(const std::function<quint32()>& draw)
{
    // 429,496,729 words for each digit; the last six words of the range
    // would favour 0 to 5.
    constexpr quint32 kWords = 4294967290u;
    for (;;) {
        const quint32 word = draw();
        if (word < kWords)
            return int(word % 10);
    }
}

QString New()
{
    QString key;
    key.reserve(Digits);
    // The system's cryptographic source (getrandom), a word per digit.
    QRandomGenerator* source = QRandomGenerator::system();
    const auto draw = [source] { return source->generate(); };
    for (int i = 0; i < Digits - 1; ++i)
        key += QLatin1Char(char('0' + UnbiasedDigit(draw)));
    key += QLatin1Char(char('0' + CheckDigit(key)));
    return key;
}

QString Parse(const QString& typed)
{
    QString digits;
    digits.reserve(Digits);
    for (const QChar c : typed) {
        if (IsDigit(c)) {
            if (digits.size() == Digits)
                return {};
            digits += c;
        } else if (!c.isSpace() && c != QLatin1Char('-')) {
            return {};
        }
    }
    // A run whose last digit is its check digit gives 0 over the whole run.
    if (digits.size() != Digits || CheckDigit(digits) != 0)
        return {};
    return digits;
}

QString Grouped(const QString& digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / GroupDigits);
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % GroupDigits == 0)
            out += QLatin1Char(' ');
        out += digits[i];
    }
    return out;
}

} // namespace qm::TransferKey
