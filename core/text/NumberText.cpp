#include "core/text/NumberText.h"

#include <QRegularExpression>
#include <cmath>
#include <charconv>

namespace qm {

TConvertError::TConvertError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString FloatToStrEx(double value, QChar decimal)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0.0)
        return QStringLiteral("0");

    // to_chars' general form (C's %g, locale-free) switches to the scientific
    // form at the same points (exponent below -4 or at least 15); only the
    // exponent is written differently: "1e+20" -> "1E20", "1.5e-07" -> "1.5E-7".
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    QString text = QString::fromLatin1(buf, written.ptr - buf);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        QString sign;
        if (exponent.startsWith(QLatin1Char('-')))
            sign = QStringLiteral("-");
        if (exponent.startsWith(QLatin1Char('+')) || exponent.startsWith(QLatin1Char('-')))
            exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text = mantissa + QLatin1Char('E') + sign + exponent;
    }
    text.replace(QLatin1Char('.'), decimal);
    return text;
}

double StrToFloatEx(const QString& s, QChar decimal)
{
    QString text = s;
    for (const QChar c : {QLatin1Char(','), QLatin1Char('.'), QLatin1Char('/'), QLatin1Char('\\')})
        text.replace(c, decimal);
    // Read with Decimal as separator: it is the only separator left, so it
    // maps onto the C locale's point.
    QString plain = text.trimmed();
    plain.replace(decimal, QLatin1Char('.'));

    static const QRegularExpression kNumber(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const auto fail = [&s]() {
        return TConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    };
    if (!kNumber.match(plain).hasMatch())
        throw fail();
    // from_chars reads the C form whatever the process locale; it takes no
    // leading plus sign.
    if (plain.startsWith(QLatin1Char('+')))
        plain.remove(0, 1);
    const QByteArray latin = plain.toLatin1();
    double value = 0;
    const auto [end, ec] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (ec != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(value))
        throw fail();
    return value;
}

QString TwoDigitFields(std::initializer_list<int> fields, char separator)
{
    const qsizetype n = qsizetype(fields.size());
    QString text(n * 2 + (separator && n > 0 ? n - 1 : 0), Qt::Uninitialized);
    QChar* p = text.data();
    bool first = true;
    for (const int field : fields) {
        if (separator && !first)
            *p++ = QLatin1Char(separator);
        first = false;
        *p++ = QLatin1Char(char('0' + field / 10));
        *p++ = QLatin1Char(char('0' + field % 10));
    }
    return text;
}

QString Counted(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace qm
