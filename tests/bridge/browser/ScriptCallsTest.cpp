/*
 * Pins the exact script-call text that ScriptCalls builds and the personal fields it hands over.
 * The first test compares each built call with a raw literal: every argument shows up as a
 * double-quoted string whose quotes, backslashes, control characters and the two script line
 * separators are escaped, and ManualFill's flag decides whether the call ends with a semicolon.
 * The second test fills a TPersonalInfo and checks the fifteen name/value pairs in their order,
 * the composed full name last.
 */
#include "bridge/browser/ScriptCalls.h"
#include "records/personal/PersonalInfo.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ScriptCallsTest, CallTextsAreExactAndEveryValueIsAnEscapedString)
{
    struct TCase {
        QString Got;
        QString Want;
    };
    // Got is what the code builds and Want is a raw literal, so backslashes read as they would in
    // the script. For example the password p"w\x must come out as "p\"w\\x", and an empty QString
    // as "".
    const TCase cases[] = {
        {ScriptCalls::Run(QStringLiteral("alice"), QStringLiteral("p\"w\\x"), QStringLiteral("a@x.org"), QString(),
                          QStringLiteral("fasle"), QStringLiteral("default")),
         QStringLiteral(R"(Run("alice", "p\"w\\x", "a@x.org", "", "fasle", "default"))")},
        {ScriptCalls::ConnectSingleValue(QStringLiteral("full_name"), QStringLiteral("Ann  Lee")),
         QStringLiteral(R"(qmfiller.connect_single_value("full_name", "Ann  Lee");)")},
        {ScriptCalls::ManualFill(QStringLiteral("x;y"), true), QStringLiteral(R"(ManualFill("x;y");)")},
        {ScriptCalls::ManualFill(QStringLiteral("Ann"), false), QStringLiteral(R"(ManualFill("Ann"))")},
        {ScriptCalls::Autofill(), QStringLiteral("autofill()")},
        // line breaks, other control characters and the two script line ends
        {ScriptCalls::ManualFill(QStringLiteral("a\nb\r\t\x01") + QChar(0x2028) + QChar(0x2029) + QStringLiteral("</script>"), false),
         QStringLiteral(R"(ManualFill("a\nb\r\t\u0001\u2028\u2029</script>"))")},
    };
    // Both sides are compared as std::string, so a failure prints the two texts readably.
    for (const TCase& c : cases)
        EXPECT_EQ(c.Got.toStdString(), c.Want.toStdString());
}

TEST(ScriptCallsTest, FifteenPersonalFieldsInOrderWithTheFullNameComposed)
{
    // Only some fields are set. The middle name, address2 and timezone stay empty but still appear
    // in the list with empty values.
    TPersonalInfo info;
    info.FirstName = QStringLiteral("Ann");
    info.LastName = QStringLiteral("Lee");
    // The first address is the one expected under "email2". The second address appears nowhere in
    // the expected list.
    info.Emails[0] = QStringLiteral("ann@example.org");
    info.Emails[1] = QStringLiteral("other@example.org");
    info.Street = QStringLiteral("1 Main St");
    info.City = QStringLiteral("Springfield");
    info.Zip = QStringLiteral("62701");
    info.Gender = QStringLiteral("F");
    info.Home = QStringLiteral("1");
    info.Mobile = QStringLiteral("2");
    info.Work = QStringLiteral("3");
    info.State = QStringLiteral("IL");
    const auto fields = ScriptCalls::PersonalFields(info);
    // The order matters because the vectors are compared whole. "Ann  Lee" keeps two spaces at the
    // place where the empty middle name sits.
    const std::vector<std::pair<QString, QString>> want{
        {"email2", "ann@example.org"}, {"first_name", "Ann"}, {"middle_name", ""}, {"last_name", "Lee"},
        {"address1", "1 Main St"},     {"city", "Springfield"}, {"zip", "62701"},  {"address2", ""},
        {"gender", "F"},               {"timezone", ""},        {"home_phone", "1"}, {"cell_phone", "2"},
        {"work_phone", "3"},           {"state", "IL"},         {"full_name", "Ann  Lee"},
    };
    EXPECT_EQ(fields, want);
}

} // namespace
} // namespace qm
