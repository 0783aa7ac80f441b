/*
 * Builds the texts of the calls the browser evaluates in its page scripts. Call joins a function
 * name with JSON-encoded string arguments, the named helpers fix each function's name and closing
 * semicolon, and PersonalFields lists the personal values under the field names the page receives.
 */
#include "bridge/browser/ScriptCalls.h"
#include "bridge/text/JsonText.h"
#include "records/personal/PersonalInfo.h"

namespace qm::ScriptCalls {

QString Call(const QString& function, const QStringList& arguments, bool semicolon)
{
    QString text = function + QLatin1Char('(');
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        // Example: Call("ManualFill", {"x"}, true) gives ManualFill("x");
        text += JsonString(arguments[i]);
    }
    text += QLatin1Char(')');
    if (semicolon)
        text += QLatin1Char(';');
    return text;
}

QString Run(const QString& login, const QString& pwd, const QString& email, const QString& tel,
            const QString& autoLoginWord, const QString& loginTypeWord)
{
    return Call(QStringLiteral("Run"), {login, pwd, email, tel, autoLoginWord, loginTypeWord});
}

QString ConnectSingleValue(const QString& name, const QString& value)
{
    return Call(QStringLiteral("qmfiller.connect_single_value"), {name, value}, true);
}

QString Autofill() { return QStringLiteral("autofill()"); }

QString ManualFill(const QString& value, bool semicolon)
{
    return Call(QStringLiteral("ManualFill"), {value}, semicolon);
}

std::vector<std::pair<QString, QString>> PersonalFields(const TPersonalInfo& info)
{
    // The blanks stay when the middle name is empty, so first "Ann" and last "Lee" give "Ann  Lee"
    // with two spaces.
    const QString fullName = info.FirstName + QLatin1Char(' ') + info.MiName + QLatin1Char(' ') + info.LastName;
    return {
        {QStringLiteral("email2"), info.Emails[0]},
        {QStringLiteral("first_name"), info.FirstName},
        {QStringLiteral("middle_name"), info.MiName},
        {QStringLiteral("last_name"), info.LastName},
        {QStringLiteral("address1"), info.Street},
        {QStringLiteral("city"), info.City},
        {QStringLiteral("zip"), info.Zip},
        {QStringLiteral("address2"), QString()},
        {QStringLiteral("gender"), info.Gender},
        {QStringLiteral("timezone"), QString()},
        {QStringLiteral("home_phone"), info.Home},
        {QStringLiteral("cell_phone"), info.Mobile},
        {QStringLiteral("work_phone"), info.Work},
        {QStringLiteral("state"), info.State},
        {QStringLiteral("full_name"), fullName},
    };
}

} // namespace qm::ScriptCalls
