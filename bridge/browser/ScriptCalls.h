#pragma once
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace qm {

struct TPersonalInfo;

// The texts of the calls the in-app browser makes into its page scripts.
// A call is the function's name, "(", the arguments as double-quoted
// script strings separated by ", ", and ")"; every value goes through the
// one JSON-string encoder (bridge/text/JsonText.h), so quotes, backslashes,
// line breaks, every other control character and U+2028/U+2029 arrive in
// the page as they were stored.
namespace ScriptCalls {

QString Call(const QString& function, const QStringList& arguments, bool semicolon = false);

// Run(login, pwd, email, tel, autoLoginWord, loginTypeWord)
QString Run(const QString& login, const QString& pwd, const QString& email, const QString& tel,
            const QString& autoLoginWord, const QString& loginTypeWord);
// qmfiller.connect_single_value(name, value);
QString ConnectSingleValue(const QString& name, const QString& value);
// autofill()
QString Autofill();
// ManualFill(value), with or without the closing semicolon.
QString ManualFill(const QString& value, bool semicolon);

// The personal fields handed to the page, in the order they are sent:
// email2, first_name, middle_name, last_name, address1, city, zip,
// address2 (empty), gender, timezone (empty), home_phone, cell_phone,
// work_phone, state, full_name (first, blank, middle, blank, last).
std::vector<std::pair<QString, QString>> PersonalFields(const TPersonalInfo& info);

} // namespace ScriptCalls
} // namespace qm
