/*
 * Tests TRequestBody, which takes values out of a request body by searching its text for exact key
 * patterns, and the JsonString writer. TextValue finds "name":" and decodes JSON escapes up to the
 * closing quote. NumberValue takes the raw text after "name": up to the next comma or closing
 * brace. FlagValue, HasRequestType and ClientKind compare exact quoted strings. The last test
 * sends values through JsonString and back, through both a standard JSON reader and TextValue.
 */
#include "bridge/endpoint/RequestBody.h"
#include "bridge/text/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace qm;

// Keys match case-sensitively, with no blank after the colon, and the first match wins. "Url" is
// not found inside "SubmitUrl". An unclosed string runs to the end of the body. A lone high
// surrogate becomes U+FFFD, and unknown or cut-short escapes are kept with their backslash.
TEST(RequestBodyTest, TextValues)
{
    const struct {
        const char* Body;
        const char* Name;
        QString Value;
    } cases[] = {
        {R"({"pwd":"secret","x":1})", "pwd", "secret"},
        {R"({"x":1})", "pwd", ""},                                 // absent
        {R"({"pwd":"open ended)", "pwd", "open ended"},            // not closed: the rest of the body
        {R"({"pwd":"ab\"c","x":"y"})", "pwd", "ab\"c"},            // an escaped quote does not end it
        {R"({"pwd":"a\\","x":"y"})", "pwd", "a\\"},                // an escaped backslash before the end
        {R"({"pwd":"p\"w\\x'\u00e9\u20ac"})", "pwd", QString::fromUtf8("p\"w\\x'é€")},
        {R"({"pwd":"\ud83d\ude00\n\t\/"})", "pwd", QString::fromUtf8("😀\n\t/")},
        {R"({"pwd":"\ud83d!"})", "pwd", QString::fromUtf8("\xEF\xBF\xBD!")}, // a lone surrogate
        {R"({"pwd":"\q\u12"})", "pwd", "\\q\\u12"},                // not escapes: kept as they stand
        {R"({"pwd": "spaced"})", "pwd", ""},                       // a blank after the colon: not found
        {R"({"Pwd":"case"})", "pwd", ""},
        {R"({"SubmitUrl":"https://a.org/","Url":"https://b.org/"})", "Url", "https://b.org/"},
        {R"({"notes":"x","pwd":"first","pwd":"second"})", "pwd", "first"},
        {R"({"desc":"é€ 漢字"})", "desc", QString::fromUtf8("é€ 漢字")},
    };
    for (const auto& c : cases) {
        // The length is given explicitly, so the body is taken as exactly strlen bytes of UTF-8.
        const TRequestBody body = TRequestBody::FromUtf8(c.Body, qsizetype(strlen(c.Body)));
        EXPECT_EQ(body.TextValue(QLatin1String(c.Name)), c.Value) << c.Body;
    }
}

// The value is raw text, blanks and quotes included, so a comma inside a string ends it: "k-1,2"
// gives "\"k-1". WholeNumber accepts " 12 " as 12. It rejects quotes, empty text, letters and
// 99999999999, which lies beyond int's 2147483647.
TEST(RequestBodyTest, NumberValuesAndWholeNumbers)
{
    const struct {
        const char* Body;
        const char* Name;
        QString Value;
        bool Whole;
        int Number;
    } cases[] = {
        {R"({"LoginID":12,"TabID":3})", "LoginID", "12", true, 12},
        {R"({"TabID":3,"LoginID":12})", "LoginID", "12", true, 12},   // the last member ends at the brace
        {R"({"LoginID": 12 ,"x":1})", "LoginID", " 12 ", true, 12},  // taken as it stands
        {R"({"LoginID":"12","x":1})", "LoginID", "\"12\"", false, 0},
        {R"({"LoginID":,"x":1})", "LoginID", "", false, 0},
        {R"({"x":1})", "LoginID", "", false, 0},
        {R"({"LoginID":abc})", "LoginID", "abc", false, 0},
        {R"({"LoginID":-4})", "LoginID", "-4", true, -4},
        {R"({"LoginID":99999999999})", "LoginID", "99999999999", false, 0},
        {R"({"unique_id":"k-1,2"})", "unique_id", "\"k-1", false, 0},
        {R"({"LoginID":7)", "LoginID", "7", true, 7}, // no comma or brace follows: the rest
    };
    for (const auto& c : cases) {
        const TRequestBody body = TRequestBody::FromUtf8(c.Body, qsizetype(strlen(c.Body)));
        const QString value = body.NumberValue(QLatin1String(c.Name));
        EXPECT_EQ(value, c.Value) << c.Body;
        int n = 0;
        EXPECT_EQ(WholeNumber(value, n), c.Whole) << c.Body;
        // The number is only compared when the text was accepted, since n is otherwise left as it
        // was.
        if (c.Whole) {
            EXPECT_EQ(n, c.Number) << c.Body;
        }
    }
}

TEST(RequestBodyTest, FlagsTypesAndClients)
{
    // Only the quoted, lower-case string "true" counts. A JSON true, "True" and "truex" do not.
    EXPECT_TRUE(TRequestBody(R"({"is_edit":"true"})").FlagValue("is_edit"));
    EXPECT_TRUE(TRequestBody(R"({"is_edit":"true","x":1})").FlagValue("is_edit"));
    EXPECT_FALSE(TRequestBody(R"({"is_edit":"True"})").FlagValue("is_edit"));
    EXPECT_FALSE(TRequestBody(R"({"is_edit":true})").FlagValue("is_edit"));
    EXPECT_FALSE(TRequestBody(R"({"is_edit":"truex"})").FlagValue("is_edit"));

    // HasRequestType looks at every RequestType member, not only the first, and needs the whole
    // value: "cancel" is not a prefix match.
    const TRequestBody two(R"({"RequestType":"get-user-reg-fields","RequestType":"cancel-script"})");
    EXPECT_TRUE(two.HasRequestType("get-user-reg-fields"));
    EXPECT_TRUE(two.HasRequestType("cancel-script"));
    EXPECT_FALSE(two.HasRequestType("cancel"));
    EXPECT_FALSE(TRequestBody(R"({"RequestType":"Check-Connection"})").HasRequestType("check-connection"));
    EXPECT_FALSE(TRequestBody(R"({"RequestType": "check-connection"})").HasRequestType("check-connection"));

    // ClientKind knows "firefox" in lower case and "Chrome" capitalised, and any other spelling
    // gives ckNone.
    EXPECT_EQ(TRequestBody(R"({"x":1})").ClientKind(), ckNone);
    EXPECT_EQ(TRequestBody(R"({"Browser":"firefox"})").ClientKind(), ckFirefox);
    EXPECT_EQ(TRequestBody(R"({"Browser":"Chrome"})").ClientKind(), ckChrome);
    EXPECT_EQ(TRequestBody(R"({"Browser":"chrome"})").ClientKind(), ckNone);
    // Here the later Browser member wins, unlike TextValue, where the first duplicate wins.
    EXPECT_EQ(TRequestBody(R"({"Browser":"firefox","Browser":"Chrome"})").ClientKind(), ckChrome);
}

TEST(RequestBodyTest, EveryValueWrittenAsAJsonStringReadsBackExactly)
{
    // The values cover the empty string, quotes and backslashes, control characters, U+2028 and
    // U+2029, an emoji and a lookalike "pwd":"inner" inside the value.
    const QString values[] = {
        QString(),
        QStringLiteral("plain"),
        QString::fromUtf8("p\"w\\x'é€"),
        QString::fromUtf8("line\nbreak\r\ttab \x01\x1f\x7f"),
        QString::fromUtf8("\xe2\x80\xa8\xe2\x80\xa9 😀 漢字"),
        QStringLiteral("\"pwd\":\"inner\""),
        QStringLiteral("\\\\\\\""),
    };
    for (const QString& v : values) {
        const QString json = JsonString(v);
        // A standard reader agrees with the writer.
        const QJsonDocument doc = QJsonDocument::fromJson(("[" + json + "]").toUtf8());
        ASSERT_TRUE(doc.isArray()) << json.toStdString();
        EXPECT_EQ(doc.array().at(0).toString(), v);
        // No raw control character, line or paragraph separator is left.
        for (const QChar c : json)
            EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029);
        // The value sits between other members, so TextValue must stop at its real closing quote.
        const TRequestBody body(QStringLiteral("{\"notes\":\"x\",\"pwd\":") + json + QStringLiteral(",\"y\":\"z\"}"));
        EXPECT_EQ(body.TextValue(QStringLiteral("pwd")), v) << json.toStdString();
    }
}
