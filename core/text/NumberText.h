#pragma once
#include <QChar>
#include <QString>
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

} // namespace qm
