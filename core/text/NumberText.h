#pragma once
#include <QChar>
#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <stdexcept>

namespace qm {

// Raised when a text does not read as a number.
class TConvertError : public std::runtime_error {
public:
    explicit TConvertError(const QString& message);
};

// The number in the general format (up to 15 significant digits, no
// thousands separators, scientific form "1.5E-7" / "1E20" for very small or
// very large values) with Decimal as decimal separator.
QString FloatToStrEx(double value, QChar decimal);

// Reads a number whose decimal separator may be written as ",", ".", "/" or
// "\": each of these characters is first turned into Decimal, then the text
// is read with Decimal as decimal separator. Blanks around the number are
// allowed. Raises TConvertError on any other text.
double StrToFloatEx(const QString& s, QChar decimal);

// Fields of 0 to 99 (a date's or a time's) as two digits each, with the
// separator between them when one is given: {3, 7, 26}, '.' -> "03.07.26".
// Written digit by digit, for names and dates made on every save, where a
// date format read anew each time costs more than the rest.
QString TwoDigitFields(std::initializer_list<int> fields, char separator = 0);

// A count with its noun in the number that agrees with it: (1, "face",
// "faces") -> "1 face", (0 or 3, ...) -> "0 faces", "3 faces".
QString Counted(qint64 count, const QString& one, const QString& many);

} // namespace qm
