/*
 * Reads and writes the password options text, a run of KEY=value; pairs. Parse scans the text left
 * by the base parser with TOptionText, which fences off the target password's value so that
 * nothing inside it is taken as another key, and copies each non-empty value into the options.
 * Store rebuilds the whole text from the options in a fixed key order. It closes the target
 * password with its own end marker, so the next Parse can find where the value stops.
 */
#include "records/passwords/PwdOptionsParser.h"
#include "core/LogFile.h"
#include "core/text/NumberText.h"

#include <cmath>
#include <optional>

namespace qm {
namespace {

const QString kUseUpper = QStringLiteral("USE_UPPER");
const QString kUseNumb = QStringLiteral("USE_NUMB");
const QString kUseLower = QStringLiteral("USE_LOWER");
const QString kUseSymb = QStringLiteral("USE_SYMB");
const QString kUseUserCase = QStringLiteral("USE_USERCASE");
const QString kUseAutoNew = QStringLiteral("USE_AUTO_NEW");
const QString kDayLimit = QStringLiteral("DAY_LIMIT");
const QString kCharCnt = QStringLiteral("CHAR_CNT");
const QString kDateCreated = QStringLiteral("DATE_CREATED");
const QString kBwireType = QStringLiteral("BWIRE_TYPE");
const QString kBwireTargetId = QStringLiteral("BWIRE_TARGETID");
const QString kBwireTargetClass = QStringLiteral("BWIRE_TARGETCLASS");
const QString kBwireTargetPwd = QStringLiteral("BWIRE_TARGETPWD");
const QString kBwireGetPwdMetod = QStringLiteral("BWIRE_GETPWD_METOD");
// Ends the target password instead of ";", because the password itself may hold ";" or "KEY="
// text.
const QString kTargetPwdEnd = QStringLiteral("/BWIRE_TARGETPWD;");

// Day numbers of 1 January 0001 and 31 December 9999.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;

// The text being parsed, with the span of the target password's value, in
// which no other key is looked for.
class TOptionText {
public:
    explicit TOptionText(const QString& text)
        : FText(text)
    {
        // Example: in "BWIRE_TARGETPWD=a;USE_NUMB=0/BWIRE_TARGETPWD;" the value is "a;USE_NUMB=0";
        // without the end marker the value runs to the end of the text.
        const QString key = kBwireTargetPwd + QLatin1Char('=');
        const qsizetype at = FText.indexOf(key);
        if (at < 0)
            return;
        FPwdStart = at + key.size();
        const qsizetype end = FText.indexOf(kTargetPwdEnd, FPwdStart);
        FPwdEnd = end < 0 ? FText.size() : end;
        FPwd = FText.mid(FPwdStart, FPwdEnd - FPwdStart);
    }

    // The value of a key; empty when the key is missing.
    QString Value(const QString& key) const
    {
        if (key == kBwireTargetPwd)
            return FPwd;
        const QString pattern = key + QLatin1Char('=');
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = FText.indexOf(pattern, from);
            if (at < 0)
                return {};
            // A match inside the fenced span is skipped by resuming after it, so a password
            // holding "USE_NUMB=" cannot set that switch.
            if (FPwdStart >= 0 && at >= FPwdStart && at < FPwdEnd) {
                from = FPwdEnd; // inside the target password
                continue;
            }
            const qsizetype start = at + pattern.size();
            const qsizetype end = FText.indexOf(QLatin1Char(';'), start);
            return FText.mid(start, end < 0 ? -1 : end - start);
        }
    }

private:
    // Refers to the caller's string, so the object must not outlive the text it was built from.
    const QString& FText;
    QString FPwd;
    qsizetype FPwdStart = -1;
    qsizetype FPwdEnd = -1;
};

void LogBadNumber(const QString& key)
{
    LogFileAdd(QStringLiteral("TPwdOptionsParser.Parse: the value of %1 is not a valid number; the default stays").arg(key));
}

std::optional<int> ReadInt(const QString& key, const QString& value)
{
    bool ok = false;
    // Surrounding blanks are allowed. Anything else that toInt rejects is logged and leaves the
    // field unchanged.
    const int n = value.trimmed().toInt(&ok, 10);
    if (!ok) {
        LogBadNumber(key);
        return std::nullopt;
    }
    return n;
}

std::optional<double> ReadDay(const QString& key, const QString& value)
{
    try {
        const double d = StrToFloatEx(value, QLatin1Char('.'));
        // Values outside the years 1 to 9999, infinities and NaN are rejected the same way as a
        // conversion error.
        if (std::isfinite(d) && d >= kFirstDay && d <= kLastDay)
            return d;
    } catch (const TConvertError&) {
    }
    LogBadNumber(key);
    return std::nullopt;
}

QString OptionFlag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

bool TPwdOptionsParser::Parse(const QString& value)
{
    TCustomParser::Parse(value);
    const TOptionText text(FValue);
    bool found = false;
    auto take = [&](const QString& key) {
        const QString v = text.Value(key);
        // Any non-empty value counts as found, even one that then fails to convert, such as
        // "DAY_LIMIT=abc;".
        found = found || !v.isEmpty();
        return v;
    };
    auto flag = [&](const QString& key, bool& field) {
        const QString v = take(key);
        if (!v.isEmpty())
            field = v == QLatin1String("1");
    };
    auto integer = [&](const QString& key, int& field) {
        const QString v = take(key);
        if (!v.isEmpty())
            if (const auto n = ReadInt(key, v))
                field = *n;
    };
    auto text_ = [&](const QString& key, QString& field) {
        const QString v = take(key);
        if (!v.isEmpty())
            field = v;
    };

    // Fields are not reset first: a missing or empty key keeps the value already in FOptions.
    TPwdOptions& o = FOptions;
    flag(kUseUpper, o.UseUpper);
    flag(kUseNumb, o.UseNumber);
    flag(kUseLower, o.UseLower);
    flag(kUseSymb, o.UseSymbol);
    flag(kUseAutoNew, o.AutoCreateNewOnExpired);
    integer(kDayLimit, o.DayLimit);
    integer(kCharCnt, o.CharCount);
    if (const QString v = take(kDateCreated); !v.isEmpty())
        if (const auto d = ReadDay(kDateCreated, v))
            o.DateCreated = *d;
    integer(kBwireType, o.BrightwireType);
    text_(kBwireTargetId, o.BrightwireTargetID);
    text_(kBwireTargetClass, o.BrightwireTargetClass);
    text_(kBwireTargetPwd, o.BrightwireTargetPwd);
    // The method goes through an int so the integer reader can leave it as it was when the value
    // is missing or invalid.
    int method = int(o.BrightwireGetPwdMetode);
    integer(kBwireGetPwdMetod, method);
    o.BrightwireGetPwdMetode = TBwireGetPwdType(method);
    flag(kUseUserCase, o.UseUserCase);
    return found;
}

void TPwdOptionsParser::Store()
{
    const TPwdOptions& o = FOptions;
    auto item = [](const QString& key, const QString& value) { return key + QLatin1Char('=') + value + QLatin1Char(';'); };
    // The text is rebuilt from scratch, so any key not listed below is dropped.
    FValue.clear();
    FValue += item(kUseUpper, OptionFlag(o.UseUpper));
    FValue += item(kUseNumb, OptionFlag(o.UseNumber));
    FValue += item(kUseLower, OptionFlag(o.UseLower));
    FValue += item(kUseSymb, OptionFlag(o.UseSymbol));
    FValue += item(kUseUserCase, OptionFlag(o.UseUserCase));
    FValue += item(kUseAutoNew, OptionFlag(o.AutoCreateNewOnExpired));
    FValue += item(kDayLimit, QString::number(o.DayLimit));
    FValue += item(kCharCnt, QString::number(o.CharCount));
    // Rounds to whole days with ties to even: 45000.5 gives 45000 and 45001.5 gives 45002. Format
    // 'f' with 0 decimals avoids an exponent.
    FValue += item(kDateCreated, QString::number(RoundHalfEven(o.DateCreated), 'f', 0));
    FValue += item(kBwireType, QString::number(o.BrightwireType));
    FValue += item(kBwireTargetId, o.BrightwireTargetID);
    FValue += item(kBwireTargetClass, o.BrightwireTargetClass);
    FValue += kBwireTargetPwd + QLatin1Char('=') + o.BrightwireTargetPwd + kTargetPwdEnd;
    FValue += item(kBwireGetPwdMetod, QString::number(int(o.BrightwireGetPwdMetode)));
}

void TPwdOptionsParser::Clear(bool clearInnerValue)
{
    FOptions = TPwdOptions();
    if (clearInnerValue)
        FValue.clear();
}

double TPwdOptionsParser::RoundHalfEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double whole = std::floor(value);
    const double part = value - whole;
    double r = whole;
    // A fraction of exactly 0.5 rounds up only from an odd whole part. For -0.5 the whole part is
    // -1, which is odd, so it becomes 0.
    if (part > 0.5 || (part == 0.5 && std::fmod(whole, 2.0) != 0))
        r = whole + 1;
    return r + 0.0; // no "-0"
}

} // namespace qm
