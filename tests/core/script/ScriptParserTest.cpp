/*
 * Exercises TScriptParser, which reads a script as pairs of lines (a COMMAND= line, then a
 * comma-text parameter line) into a list of steps and writes them back, plus the template table,
 * the service block, step lookups, moves, expiry queries and error handling. HiddenService builds
 * the block the writer puts first when the text gave none, and Reparsed runs one read-and-write
 * round trip, so a text equal to its Reparsed form is canonical. ReadStepByStep rebuilds the
 * parameter-reading rule from public calls so the parser's own reader can be compared with it.
 * Each test makes fresh parsers, so no steps carry from one test to another.
 */
#include "QtText.h"
#include "core/script/CommaText.h"
#include "core/script/ScriptError.h"
#include "core/script/ScriptParser.h"

#include <cstdint>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// The parameter line of the SERVICEINFO template's entries. It is checked against the template
// itself and also builds the expected hidden service block, so changing the template's defaults
// changes both.
const char* const kDefaultServiceLine =
    "ISVISIBLE=0,ENABLED=0,ISBLACKBOX=0,UseDefaultIque=1,IqueMode=10,PanelCount=3,IquePicsToSelect=1,"
    "UseMozRepl=0,UseAltIE=0,UseChrome=0,DISPLAYNAME=SERVICEINFO";

// Every line the writer emits ends in CR LF, the last one included, so the block is exactly two
// lines.
QString HiddenService() { return S("COMMAND=SERVICEINFO\r\n") + S(kDefaultServiceLine) + S("\r\n"); }

// A fresh parser per call, so no steps from an earlier read can leak into the written text.
QString Reparsed(const QString& text)
{
    TScriptParser parser;
    parser.ParseOperationsText(text);
    return parser.GetOperationsText();
}

} // namespace

// Position i of the table pairs words[i] with types[i]. The spot checks below rely on that order:
// index 13 is USERNAME, 17 PASSWORD, 20 DELAY and 21 SERVICEINFO.
TEST(ScriptParser, TemplateTableHoldsTheTwentyTwoOperationsInOrder)
{
    TScriptParser parser;
    const auto& t = parser.TemplateList();
    ASSERT_EQ(t.size(), 22u);
    const char* const words[] = {"ROBOLOGIN", "RUNPROGRAM", "RUNPROGRAMSPECIAL", "RUNBRIGHTWIRE", "WEBURL",
                                 "WEBURLMOBI", "WEBURL2", "WEBFIELD2", "EMAILNAME", "TELPHONE", "NEXTPAGE",
                                 "ANDROIDAPP", "ACTIVATEWINDOW", "USERNAME", "CONTENT", "CONTENT2",
                                 "BROWSERWIRTUAL", "PASSWORD", "SENDTEXT", "SENDKEY", "DELAY", "SERVICEINFO"};
    const TOperationType types[] = {otRoboLogin, otRunProgram, otRunProgramSpecial, otRunBrightwire, otURL,
                                    otURLMOBI, otURL2, otFIELD2, otEmail, otTel, otNextPage, otAndroidApp,
                                    otActivateWindow, otUserName, otContent, otContent2, otBrowserVirtual,
                                    otPassword, otCustomText, otPressKey, otDelay, otServiceInfo};
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(t[i]->OperationName, S(words[i]));
        EXPECT_EQ(t[i]->OperationType(), types[i]) << words[i];
    }
    // The template itself holds ENABLED=0. Only the copies handed out enable the step. The display
    // name holds a space, so its item is quoted.
    EXPECT_EQ(t[13]->ParamsValues().CommaText(), S("ISVISIBLE=1,ENABLED=0,\"DISPLAYNAME=User Name\""));
    EXPECT_EQ(t[13]->DefaultValue, S("UserName"));
    EXPECT_EQ(t[20]->Description, S("Delay in msec."));
    EXPECT_EQ(t[20]->GetDisplayName(), S("Delay"));
    EXPECT_EQ(t[20]->DefaultValue, S("1000"));
    EXPECT_EQ(t[0]->ParamsNames().join(','), S("ISVISIBLE,DISPLAYNAME,ENABLED,VALUE,HIDEVALUE,ROBOLOGINPWD"));
    EXPECT_EQ(t[17]->ParamsNames().join(','),
              S("ISVISIBLE,DISPLAYNAME,EXPIRED,PWDOPTIONS,DTCREATED,HIDEVALUE,ENABLED,VALUE"));
    EXPECT_EQ(t[21]->ParamsValues().CommaText(), S(kDefaultServiceLine));
    const QStringList serviceNames = t[21]->ParamsNames();
    // The service block accepts 46 names. mid(39) therefore takes the last seven, in the order the
    // template lists them.
    EXPECT_EQ(serviceNames.size(), 13 + 26 + 7);
    EXPECT_EQ(serviceNames.first(), S("ISVISIBLE"));
    EXPECT_EQ(serviceNames.mid(39).join(','), S("UnickID,AutoLogin,LoginType,DISPLAYNAME,ENABLED,VALUE,HIDEVALUE"));
}

// GetOperationTemplateByName hands back an owning copy that can be pushed into OperationList.
// Unlike the template, the copy has ENABLED=1 and an empty DefaultValue.
TEST(ScriptParser, TemplateCopiesAreEnabledAndCarryNoDefaultValue)
{
    TScriptParser parser;
    auto copy = parser.GetOperationTemplateByName(S("PASSWORD"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->ParamsValues().CommaText(), S("ISVISIBLE=1,ENABLED=1,DISPLAYNAME=Password"));
    EXPECT_TRUE(copy->DefaultValue.isEmpty());
    // With true as the second argument the search matches display names. Without it, "Custom
    // Field" finds nothing, and "password" fails because name matching here is case-sensitive.
    auto byDisplay = parser.GetOperationTemplateByName(S("Custom Field"), true);
    ASSERT_TRUE(byDisplay);
    EXPECT_EQ(byDisplay->OperationName, S("SENDTEXT"));
    EXPECT_FALSE(parser.GetOperationTemplateByName(S("password")));
    EXPECT_FALSE(parser.GetOperationTemplateByName(S("Custom Field")));
    auto service = parser.GetOperationTemplateByName(S("SERVICEINFO"));
    // The SERVICEINFO copy has the TServiceInfo type, so service-specific getters work on it.
    ASSERT_TRUE(dynamic_cast<TServiceInfo*>(service.get()));
    EXPECT_TRUE(service->GetEnabled());
}

// Every thread's steps share the templates' entries. Reading a script,
// whose values mostly equal those entries, must leave them as they are:
// the visibility and enabled flags and the display names stay the
// program's own literals (a text of its own made in their place would
// change what other threads read).
TEST(ScriptParser, ReadingAScriptLeavesTheSharedTemplatesAsTheyAre)
{
    // One copy of every template but the service one, so the written text holds the writer's own
    // hidden service block followed by 21 steps.
    TScriptParser writer;
    for (const auto& t : writer.TemplateList())
        if (t->OperationType() != otServiceInfo)
            writer.OperationList().push_back(writer.GetOperationTemplateByName(t->OperationName));
    const QString text = writer.GetOperationsText();
    TScriptParser reader;
    reader.ParseOperationsText(text);
    // Text written by the parser reads back to the same text, so the read step values were built
    // from this text.
    ASSERT_EQ(reader.GetOperationsText(), text);

    // Counts entries that should still be literals: every ISVISIBLE and ENABLED entry, and any
    // value equal to the template's display name.
    int literals = 0;
    for (const auto& t : reader.TemplateList()) {
        const TParamList& entries = t->ParamsValues();
        for (qsizetype i = 0; i < entries.Count(); ++i) {
            const QString value = entries.ValueAt(i);
            if (entries.NameAt(i) != ScriptKeys::IsVisible && entries.NameAt(i) != ScriptKeys::Enabled
                && value != t->GetDisplayName())
                continue;
            // (a literal's text has no room of its own)
            EXPECT_EQ(value.capacity(), 0) << t->OperationName.toStdString() << " " << entries.NameAt(i).toStdString();
            ++literals;
        }
    }
    // More than two per template on average, so the display-name entries are counted as well as
    // the two flags.
    EXPECT_GT(literals, 22 * 2);
}

// Even an empty text yields a service block: one step, hidden and disabled, written exactly as
// HiddenService.
TEST(ScriptParser, EmptyTextGivesTheHiddenServiceBlock)
{
    TScriptParser parser;
    parser.ParseOperationsText(QString());
    ASSERT_EQ(parser.OperationList().size(), 1u);
    EXPECT_FALSE(parser.ServiceInfo()->GetIsVisible());
    EXPECT_FALSE(parser.ServiceInfo()->GetEnabled());
    EXPECT_EQ(parser.GetOperationsText(), HiddenService());
}

// The service block is written first even though only the USERNAME step was pushed. SetValue puts
// VALUE after the copy's three entries, and its space makes it quoted.
TEST(ScriptParser, WritesStepsAsCommandAndCommaTextLines)
{
    TScriptParser parser;
    auto user = parser.GetOperationTemplateByName(S("USERNAME"));
    user->SetValue(S("john smith"));
    parser.OperationList().push_back(std::move(user));
    EXPECT_EQ(parser.GetOperationsText(),
              HiddenService() + S("COMMAND=USERNAME\r\nISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=User Name\",\"VALUE=john smith\"\r\n"));
}

// Texts as the writer makes them: parsing and writing gives them back.
TEST(ScriptParser, CanonicalTextsSurviveARoundTrip)
{
    const QString service = HiddenService();
    // Each text is already in the writer's form. The later cases show that unknown commands
    // (TOTPCODE) and unknown keys (TARGET, FutureKey) are carried through in place rather than
    // dropped.
    const QString texts[] = {
        service,
        service + S("COMMAND=USERNAME\r\nISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=User Name\",\"VALUE=john smith\"\r\n"),
        service + S("COMMAND=PASSWORD\r\nISVISIBLE=1,ENABLED=1,DISPLAYNAME=Password,EXPIRED=45000.5,"
                    "HIDEVALUE=1,\"VALUE=p\"\"a,ss w\"\"\"\r\n"),
        service + S("COMMAND=SENDTEXT\r\nISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=Custom Field\",VALUE={TAB}\r\n"),
        // A visible, enabled service block with metadata and a key of a later version.
        S("COMMAND=SERVICEINFO\r\nISVISIBLE=1,ENABLED=1,ISBLACKBOX=0,UseDefaultIque=1,IqueMode=11,PanelCount=3,"
          "IquePicsToSelect=1,UseMozRepl=0,UseAltIE=0,UseChrome=1,DISPLAYNAME=SERVICEINFO,ISDEFAULT=1,"
          "\"Name=Jo Ann\",Email=jo@example.org,UnickID=ABC,AutoLogin=1,LoginType=email,FutureKey=42\r\n"),
        // A step of a later version and a key no step knows survive.
        service + S("COMMAND=TOTPCODE\r\nSEED=XYZ,ENABLED=1\r\nCOMMAND=WEBURL\r\nISVISIBLE=1,ENABLED=1,"
                    "\"DISPLAYNAME=Web shortcut\",VALUE=https://example.org/,TARGET=_blank\r\n"),
    };
    // Canonical means a fixed point of Reparsed.
    for (const QString& text : texts)
        EXPECT_EQ(Reparsed(text), text) << text.toStdString();
}

// Other texts: one round trip makes them canonical, the next changes nothing.
TEST(ScriptParser, ReadingFollowsTheFormatRules)
{
    // Non-canonical inputs: the first pass must give `written`, and a second pass over that must
    // change nothing, so one round trip is always enough.
    const QString service = HiddenService();
    const struct {
        const char* text;
        QString written;
    } cases[] = {
        // An unquoted space splits the item; "smith" holds no value.
        {"COMMAND=USERNAME\r\nVALUE=john smith,ENABLED=1",
         service + S("COMMAND=USERNAME\r\nISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=User Name\",VALUE=john\r\n")},
        // Names match without regard to case and are written as the step spells them.
        {"command=USERNAME\nvalue=x\n", service + S("COMMAND=USERNAME\r\nISVISIBLE=1,\"DISPLAYNAME=User Name\",VALUE=x\r\n")},
        // No DISPLAYNAME keeps the template's; no ENABLED gives a disabled step.
        {"COMMAND=EMAILNAME\r\nVALUE=a@b.c\r\n", service + S("COMMAND=EMAILNAME\r\nISVISIBLE=1,DISPLAYNAME=Email,VALUE=a@b.c\r\n")},
        // The last line is a command line: template defaults without ENABLED.
        {"COMMAND=DELAY", service + S("COMMAND=DELAY\r\nISVISIBLE=1,DISPLAYNAME=Delay\r\n")},
        // Entries gained after the template copy come back in accepted-name order.
        {"COMMAND=TELPHONE\rHIDEVALUE=1,VALUE=555,ENABLED=1\r",
         service + S("COMMAND=TELPHONE\r\nISVISIBLE=1,ENABLED=1,DISPLAYNAME=Tel,VALUE=555,HIDEVALUE=1\r\n")},
        // An empty pair is nothing; the service block may come later.
        {"COMMAND=USERNAME\r\nENABLED=1\r\n\r\n\r\nCOMMAND=SERVICEINFO\r\nIqueMode=4",
         service + S("COMMAND=USERNAME\r\nISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=User Name\"\r\n") +
             S("COMMAND=SERVICEINFO\r\nISVISIBLE=0,UseDefaultIque=1,IqueMode=4,PanelCount=3,"
               "IquePicsToSelect=1,UseMozRepl=0,UseAltIE=0,UseChrome=0,DISPLAYNAME=SERVICEINFO\r\n")},
        // An unclosed quote runs to the end of the line.
        {"COMMAND=SENDTEXT\r\nENABLED=1,\"VALUE=a, b", service + S("COMMAND=SENDTEXT\r\nISVISIBLE=1,ENABLED=1,"
                                                                     "\"DISPLAYNAME=Custom Field\",\"VALUE=a, b\"\r\n")},
        // A lower-case command word names no template: the step is kept as it came.
        {"COMMAND=username\r\nVALUE=x", service + S("COMMAND=username\r\nVALUE=x\r\n")},
    };
    for (const auto& c : cases) {
        // Worked case: "HIDEVALUE=1,VALUE=555,ENABLED=1" on TELPHONE comes out as ISVISIBLE,
        // ENABLED, DISPLAYNAME, VALUE, HIDEVALUE, the order of the step's accepted names, not the
        // order of the line.
        const QString once = Reparsed(S(c.text));
        EXPECT_EQ(once, c.written) << c.text;
        EXPECT_EQ(Reparsed(once), once) << c.text;
    }
}

// A service block that is not the first pair does not become the parser's service block.
TEST(ScriptParser, ServiceBlockReadFromALaterPairGetsAHiddenOneInFront)
{
    TScriptParser parser;
    // Three steps result: a hidden default service block inserted at index 0, then USERNAME, then
    // the service block as read.
    parser.ParseOperationsText(S("COMMAND=USERNAME\r\nENABLED=1\r\nCOMMAND=SERVICEINFO\r\nENABLED=1,IqueMode=4\r\n"));
    ASSERT_EQ(parser.OperationList().size(), 3u);
    EXPECT_EQ(parser.OperationList()[0]->OperationType(), otServiceInfo);
    EXPECT_FALSE(parser.OperationList()[0]->GetEnabled());
    EXPECT_EQ(parser.OperationList()[1]->OperationType(), otUserName);
    EXPECT_EQ(parser.OperationList()[2]->OperationType(), otServiceInfo);
    // The block read from the text keeps its own IqueMode=4 (im44). ServiceInfo() returns the
    // inserted front block, whose template IqueMode=10 reads as im33New.
    EXPECT_EQ(static_cast<TServiceInfo*>(parser.OperationList()[2].get())->GetIqueMode(), im44);
    EXPECT_EQ(parser.ServiceInfo()->GetIqueMode(), im33New);
}

// Each parser first reads a valid script, so the failing cases also show that a throw leaves the
// step list empty rather than holding the old steps.
TEST(ScriptParser, MalformedTextGivesAClearErrorOrADefinedResult)
{
    const struct {
        QString text;
        bool fails;
        size_t steps;
    } cases[] = {
        {S("USERNAME\r\nVALUE=x\r\n"), true, 0},          // no "COMMAND="
        {S("COMMAND=\r\nVALUE=x\r\n"), true, 0},          // no command word
        {S(" COMMAND=USERNAME\r\nVALUE=x"), true, 0},     // not the key COMMAND
        {S("COMMAND=USERNAME\r\nVALUE=x\r\nstray"), true, 0},
        {S("COMMAND=USERNAME\r\n\r\nCOMMAND=DELAY"), false, 3}, // odd line count
        {S("\r\n\r\n\r\n"), false, 1},
        {S("COMMAND=SENDTEXT\r\n,,,\"\"\"=,=\r\n"), false, 2},
        {QString(TScriptParser::MaxTextLength + 1, QLatin1Char('A')), true, 0},
        {S("COMMAND=DELAY\r\n\r\n").repeated(TScriptParser::MaxSteps + 1), true, 0},
    };
    for (const auto& c : cases) {
        TScriptParser parser;
        // The parse read before each case, whose steps a throwing parse must not leave behind.
        parser.ParseOperationsText(S("COMMAND=USERNAME\r\nVALUE=old\r\n"));
        if (c.fails) {
            EXPECT_THROW(parser.ParseOperationsText(c.text), TScriptError) << c.text.left(60).toStdString();
            EXPECT_TRUE(parser.OperationList().empty());
        } else {
            EXPECT_NO_THROW(parser.ParseOperationsText(c.text)) << c.text.toStdString();
            EXPECT_EQ(parser.OperationList().size(), c.steps) << c.text.toStdString();
        }
    }
    try {
        TScriptParser parser;
        parser.ParseOperationsText(S("COMMAND=USERNAME\r\nVALUE=x\r\nUSERNAME\r\nVALUE=y\r\n"));
        FAIL();
    } catch (const TScriptError& e) {
        EXPECT_EQ(e.Message(), S("Script text line 3 has no command"));
    }
}

// A value holding CR, LF or CR LF must not add lines to the written text.
TEST(ScriptParser, LineBreaksInValuesCannotBreakTheText)
{
    TScriptParser parser;
    auto text = parser.GetOperationTemplateByName(S("SENDTEXT"));
    text->SetValue(S("line one\r\nline two\nthree\rfour"));
    // Each break becomes one space, with CR LF counting as a single break: "one\r\nline" gives
    // "one line".
    EXPECT_EQ(text->GetValue(), S("line one line two three four"));
    text->SetParamValue(S("NOTE"), S("a\nb"));
    parser.OperationList().push_back(std::move(text));
    const QString written = parser.GetOperationsText();
    // Two steps of two lines each give exactly four CR LF pairs, so the "a\nb" parameter
    // contributes no break of its own.
    EXPECT_EQ(written.count(S("\r\n")), 4);
    EXPECT_EQ(Reparsed(written), written);
}

// Every service setter is written by one parser and read back by a second, so each key must
// survive the text format.
TEST(ScriptParser, ServiceInfoReadsAndWritesEveryKey)
{
    TScriptParser parser;
    TServiceInfo* s = parser.ServiceInfo();
    s->SetIsBlackBox(true);
    s->SetIsDefault(true);
    s->SetScryptType(stBrightwire);
    s->SetUseDefaultIque(false);
    s->SetIqueMode(im46);
    s->SetPanelCount(5);
    s->SetIquePicsToSelect(2);
    s->SetUseMozRepl(true);
    s->SetUseAltIE(true);
    s->SetUseChrome(true);
    s->SetAlwaysIque(true);
    s->SetLogoutScript(S("bye"));
    const QStringList contact = ServiceKeys::ContactKeys();
    for (const QString& key : contact)
        s->SetParamValue(key, key + S(" value"));
    s->SetUnickID(S("UID"));
    s->SetAutoLogin(true);
    s->SetLoginType(S("email"));

    TScriptParser copy;
    copy.ParseOperationsText(parser.GetOperationsText());
    TServiceInfo* r = copy.ServiceInfo();
    EXPECT_TRUE(r->GetIsBlackBox());
    EXPECT_TRUE(r->GetIsDefault());
    EXPECT_EQ(r->GetScryptType(), stBrightwire);
    EXPECT_FALSE(r->GetUseDefaultIque());
    EXPECT_EQ(r->GetIqueMode(), im46);
    EXPECT_EQ(r->GetPanelCount(), 5);
    EXPECT_EQ(r->GetIquePicsToSelect(), 2);
    EXPECT_TRUE(r->GetUseMozRepl());
    EXPECT_TRUE(r->GetUseAltIE());
    EXPECT_TRUE(r->GetUseChrome());
    EXPECT_TRUE(r->GetAlwaysIque());
    EXPECT_EQ(r->GetLogoutScript(), S("bye"));
    // GetName1 reads the contact key "Name", which the loop above set to "Name value".
    EXPECT_EQ(r->GetName1(), S("Name value"));
    EXPECT_EQ(r->GetPOBoxZip(), S("POBoxZip value"));
    EXPECT_EQ(r->GetPos(), S("Pos value"));
    for (const QString& key : contact)
        EXPECT_EQ(r->GetParamValue(key), key + S(" value"));
    EXPECT_EQ(r->GetUnickID(), S("UID"));
    EXPECT_TRUE(r->GetAutoLogin());
    EXPECT_EQ(r->GetLoginType(), S("email"));
    // Entries come back in the order of the accepted names, and stay so.
    const QString written = copy.GetOperationsText();
    EXPECT_EQ(Reparsed(written), written);

    // An empty value removes the Email entry rather than writing "Email=".
    r->SetEmail(QString());
    EXPECT_FALSE(r->ParamsValues().Contains(S("Email")));
}

// Ordinals 3, 2 and -7 all map to imDef. A line without IqueMode keeps the template's IqueMode=10,
// which reads as im33New.
TEST(ScriptParser, IqueModeMapsOrdinalsNotInUseToNone)
{
    const struct {
        const char* line;
        TIqueMode mode;
    } cases[] = {{"IqueMode=3", imDef}, {"IqueMode=11", im335}, {"", im33New}, {"IqueMode=1", im46},
                 {"IqueMode=2", imDef}, {"IqueMode=4", im44},   {"IqueMode=-7", imDef}};
    for (const auto& c : cases) {
        TScriptParser parser;
        parser.ParseOperationsText(S("COMMAND=SERVICEINFO\r\n") + S(c.line));
        EXPECT_EQ(parser.ServiceInfo()->GetIqueMode(), c.mode) << c.line;
    }
    TScriptParser parser;
    // Parsing stores the bad values without complaint. Only the typed getters throw: "abc" is not
    // a number and 9999999999 does not fit. IquePicsToSelect keeps the template's 1.
    parser.ParseOperationsText(S("COMMAND=SERVICEINFO\r\nIqueMode=abc,PanelCount=9999999999"));
    EXPECT_THROW(parser.ServiceInfo()->GetIqueMode(), TScriptError);
    EXPECT_THROW(parser.ServiceInfo()->GetPanelCount(), TScriptError);
    EXPECT_EQ(parser.ServiceInfo()->GetIquePicsToSelect(), 1);
}

TEST(ScriptParser, FlagsReadTrueOnlyForOne)
{
    // Index 0 is the hidden service block, so the two USERNAME steps are 1 and 2. "yes" reads
    // false, and a missing HIDEVALUE reads false.
    TScriptParser parser;
    parser.ParseOperationsText(S("COMMAND=USERNAME\r\nENABLED=yes,HIDEVALUE=1\r\nCOMMAND=USERNAME\r\nENABLED=1\r\n"));
    EXPECT_FALSE(parser.OperationByIndex(1)->GetEnabled());
    EXPECT_TRUE(parser.OperationByIndex(1)->GetHideValue());
    EXPECT_TRUE(parser.OperationByIndex(2)->GetEnabled());
    EXPECT_FALSE(parser.OperationByIndex(2)->GetHideValue());
}

TEST(ScriptParser, FindsStepsByNameTypeAndIndex)
{
    TScriptParser parser;
    // Resulting indices: 0 service (visible stays 0), 1 unknown NEWSTEP, 2 USERNAME hidden, 3
    // USERNAME disabled, 4 USERNAME enabled with a value, 5 PASSWORD.
    parser.ParseOperationsText(S("COMMAND=SERVICEINFO\r\nENABLED=1\r\n"
                                 "COMMAND=NEWSTEP\r\nISVISIBLE=1,ENABLED=1\r\n"
                                 "COMMAND=USERNAME\r\nISVISIBLE=0,ENABLED=1\r\n"
                                 "COMMAND=USERNAME\r\nENABLED=0\r\n"
                                 "COMMAND=USERNAME\r\nENABLED=1,VALUE=a\r\n"
                                 "COMMAND=PASSWORD\r\nENABLED=1,VALUE=b\r\n"));
    const auto& ops = parser.OperationList();
    // Both calls pass over the hidden ops[2]. With true the disabled ops[3] is passed over too and
    // ops[4] is found; with false ops[3] is found.
    EXPECT_EQ(parser.GetFirstOperationByName(S("USERNAME"), true), ops[4].get());
    EXPECT_EQ(parser.GetFirstOperationByName(S("USERNAME"), false), ops[3].get());
    // The search starts after the given index. After 4 only PASSWORD remains, so nothing is found.
    EXPECT_EQ(parser.GetFirsOperationByNameAfterIndex(S("USERNAME"), 4, true), nullptr);
    EXPECT_EQ(parser.GetFirsOperationByNameAfterIndex(S("USERNAME"), 3, true), ops[4].get());
    EXPECT_EQ(parser.GetFirstOperationByName(S("username"), true), nullptr);
    // Steps of unknown kind are carried, never acted on.
    EXPECT_EQ(parser.GetFirstEnabledOperation({}), ops[4].get()); // the service block is hidden
    EXPECT_EQ(parser.GetFirstEnabledOperation({otServiceInfo}), ops[4].get());
    // Skipping USERNAME as well leaves PASSWORD at index 5.
    EXPECT_EQ(parser.GetFirstEnabledOperation({otServiceInfo, otUserName}), ops[5].get());
    EXPECT_EQ(parser.GetOperationByIndex(5), ops[5].get());
    EXPECT_THROW(parser.GetOperationByIndex(6), std::out_of_range);
    EXPECT_THROW(parser.GetOperationByIndex(-1), std::out_of_range);
    TScriptParser empty;
    // A parser that has read nothing returns nullptr for any index instead of throwing.
    EXPECT_EQ(empty.GetOperationByIndex(3), nullptr);
}

TEST(ScriptParser, MovesSteps)
{
    TScriptParser parser;
    // After GetServiceInfo the list holds five steps, 0 to 4, the sample's four plus the service
    // block, as ops[4] and the failing moves at 4 and 5 show.
    parser.CreateSampleScript();
    parser.GetServiceInfo();
    const auto& ops = parser.OperationList();
    TOperation* last = ops[4].get();
    // The bool moves report false at either end and out of range; only MoveOperation throws.
    EXPECT_FALSE(parser.MoveOperationUp(0));
    EXPECT_FALSE(parser.MoveOperationDown(4));
    EXPECT_FALSE(parser.MoveOperationDown(-1));
    EXPECT_FALSE(parser.MoveOperationUp(5));
    EXPECT_TRUE(parser.MoveOperationUp(4));
    EXPECT_EQ(ops[3].get(), last);
    EXPECT_TRUE(parser.MoveOperationDown(3));
    EXPECT_EQ(ops[4].get(), last);
    // The step at index 4 ends at index 1.
    parser.MoveOperation(1, 4);
    EXPECT_EQ(ops[1].get(), last);
    EXPECT_THROW(parser.MoveOperation(0, 5), std::out_of_range);
}

TEST(ScriptParser, SampleScriptHasFourSteps)
{
    TScriptParser parser;
    parser.CreateSampleScript();
    // The sample's steps are written after the hidden service block.
    EXPECT_EQ(parser.GetOperationsText(),
              HiddenService() + S("COMMAND=USERNAME\r\nISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=User Name\"\r\n"
                                  "COMMAND=SENDTEXT\r\nISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=Custom Field\",VALUE={TAB}\r\n"
                                  "COMMAND=PASSWORD\r\nISVISIBLE=1,ENABLED=1,DISPLAYNAME=Password\r\n"
                                  "COMMAND=SENDTEXT\r\nISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=Custom Field\",VALUE={ENTER}\r\n"));
}

TEST(ScriptParser, ExpiryQueriesCompareWithToday)
{
    // Days as a double, compared with each step's EXPIRED value.
    const double today = 45000;
    const struct {
        const char* expired;
        bool enabled;
        bool isExpired;
        bool isPreExpired;
    } cases[] = {
        {"44999.9", true, true, true}, {"45000", true, false, true},   {"45010", true, false, true},
        {"45010.5", true, false, false}, {"45005,5", true, false, true}, {"44000", false, false, false},
        {"", true, false, false},
    };
    for (const auto& c : cases) {
        TScriptParser parser;
        auto pwd = parser.GetOperationTemplateByName(S("PASSWORD"));
        pwd->SetEnabled(c.enabled);
        pwd->SetParamValue(ScriptKeys::Expired, S(c.expired));
        parser.OperationList().push_back(std::move(pwd));
        EXPECT_EQ(parser.GetFirstExpiredOperation(today) != nullptr, c.isExpired) << c.expired;
        EXPECT_EQ(parser.GetFirstPreExpiredOperation(today) != nullptr, c.isPreExpired) << c.expired;
    }
    TScriptParser parser;
    parser.ParseOperationsText(S("COMMAND=PASSWORD\r\nENABLED=1,EXPIRED=soon\r\n"));
    // A value that is not a number throws only when queried, not when read.
    EXPECT_THROW(parser.GetFirstExpiredOperation(today), TScriptError);
    // Today() is a whole day number.
    EXPECT_DOUBLE_EQ(TScriptParser::Today(), std::floor(TScriptParser::Today()));
}

TEST(ScriptParser, PlaceholderPasswordCountsAsNoValue)
{
    // An enabled USERNAME whose value is exactly "Tryouts9087" still leaves the script empty, as
    // do a disabled USERNAME and a SENDTEXT value. The lower-case spelling on an EMAILNAME step
    // counts as a real value.
    const struct {
        const char* text;
        bool empty;
    } cases[] = {
        {"", true},
        {"COMMAND=USERNAME\r\nENABLED=1,VALUE=Tryouts9087\r\n", true},
        {"COMMAND=USERNAME\r\nENABLED=0,VALUE=john\r\n", true},
        {"COMMAND=SENDTEXT\r\nENABLED=1,VALUE=john\r\n", true},
        {"COMMAND=USERNAME\r\nENABLED=1,VALUE=john\r\n", false},
        {"COMMAND=PASSWORD\r\nENABLED=1,VALUE=Tryouts9087\r\nCOMMAND=TELPHONE\r\nENABLED=1,VALUE=5\r\n", false},
        {"COMMAND=EMAILNAME\r\nENABLED=1,VALUE=tryouts9087\r\n", false},
    };
    for (const auto& c : cases) {
        TScriptParser parser;
        parser.ParseOperationsText(S(c.text));
        EXPECT_EQ(parser.IsEmptyScript(), c.empty) << c.text;
    }
}

TEST(ScriptParser, DisplayValueOfProgramAndWindowSteps)
{
    TScriptParser parser;
    // For ROBOLOGIN the shown value is the last path part, split on "\" or "/", cut at its first
    // dot: "bank.rfp.old" gives "bank".
    auto robo = parser.GetOperationTemplateByName(S("ROBOLOGIN"));
    robo->SetValue(S("C:\\Scripts\\bank.rfp.old"));
    EXPECT_EQ(robo->GetDisplayValue(), S("bank"));
    robo->SetValue(S("/home/u/site"));
    EXPECT_EQ(robo->GetDisplayValue(), S("site"));
    // ACTIVATEWINDOW shows WINDOWCLASS only while VALUE is empty; once a value is set, it wins.
    auto window = parser.GetOperationTemplateByName(S("ACTIVATEWINDOW"));
    window->SetParamValue(ScriptKeys::WindowClass, S("Notepad"));
    EXPECT_EQ(window->GetDisplayValue(), S("Notepad"));
    window->SetValue(S("Title"));
    EXPECT_EQ(window->GetDisplayValue(), S("Title"));
}

TEST(ScriptParser, NamesInAnyLetterCaseAndScriptMeetAsTheLowerCasedNameSays)
{
    // One parameter line of a USERNAME step each, and the entries it leaves:
    // of names that lower-case alike the first counts (Unicode lower-casing,
    // so the Kelvin sign meets "K" while the long s does not meet "s"),
    // accepted names keep their own spelling, others are kept as written.
    const struct {
        const char16_t* Line;
        const char* Entries;
    } cases[] = {
        {u"VALUE=a,value=b", "ISVISIBLE=1,\"DISPLAYNAME=User Name\",VALUE=a"},
        {u"ENABLED=1,Ärger=1,ÄRGER=2,ärger=3", "ISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=User Name\",Ärger=1"},
        {u"\"VALUE=x\"\"y\",DISPLAYNAME=", "ISVISIBLE=1,\"DISPLAYNAME=User Name\",\"VALUE=x\"\"y\""},
        {u"ENABLED=1,\"VALUE=a b\",extra=z,EXTRA=q",
         "ISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=User Name\",\"VALUE=a b\",extra=z"},
        {u"ſpin=1,SPIN=2,spin=3", "ISVISIBLE=1,\"DISPLAYNAME=User Name\",ſpin=1,SPIN=2"},
        {u"K=1,\u212A=2,k=3", "ISVISIBLE=1,\"DISPLAYNAME=User Name\",K=1"},
        {u"=novalue,justtext,VALUE=,HIDEVALUE=", "ISVISIBLE=1,\"DISPLAYNAME=User Name\""},
        {u"value=x,Value=y,\"vAlUe=z\"", "ISVISIBLE=1,\"DISPLAYNAME=User Name\",VALUE=x"},
        {u"ENABLED=1,VALUE=İstanbul,İD=1,id=2,i\u0307d=3",
         "ISVISIBLE=1,ENABLED=1,\"DISPLAYNAME=User Name\",VALUE=İstanbul,İD=1,id=2"},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf16(c.Line);
        TScriptParser parser;
        // Index 1, since the hidden service block comes first.
        parser.ParseOperationsText(S("COMMAND=USERNAME\r\n") + line + S("\r\n"));
        ASSERT_EQ(parser.OperationList().size(), 2u) << line.toStdString();
        const TOperation& step = *parser.OperationList()[1];
        EXPECT_EQ(step.ParamsValues().CommaText(), S(c.Entries)) << line.toStdString();
        // written and read again, the entries stay as they are
        TScriptParser again;
        // Written and read again by a fresh parser, the entries must not drift.
        again.ParseOperationsText(parser.GetOperationsText());
        EXPECT_EQ(again.OperationList()[1]->ParamsValues().CommaText(), S(c.Entries)) << line.toStdString();
    }
    TScriptParser service;
    // "iquemode" and "unickid" meet the accepted names and are written in their spelling. The
    // empty ISVISIBLE keeps the template's 0. ENABLED and ISBLACKBOX, absent from the line and not
    // among the kept names, lose their entries. Extra goes last.
    service.ParseOperationsText(S("COMMAND=SERVICEINFO\r\niquemode=11,ISVISIBLE=,unickid=ABC,Extra=1\r\n"));
    EXPECT_EQ(service.OperationList()[0]->ParamsValues().CommaText(),
              S("ISVISIBLE=0,UseDefaultIque=1,IqueMode=11,PanelCount=3,IquePicsToSelect=1,UseMozRepl=0,UseAltIE=0,"
                "UseChrome=0,DISPLAYNAME=SERVICEINFO,UnickID=ABC,Extra=1"));
    EXPECT_EQ(service.ServiceInfo()->GetIqueMode(), im335);
}

namespace {

// The reading rule of a parameter line, step by step through the public
// list: each accepted name in turn takes the first entry of its name (or
// loses its entry, but for the names that keep theirs), then the names the
// step does not accept are added in the order of the line.
void ReadStepByStep(TOperation& op, const QString& line)
{
    // The first item of each name, compared through SameName, so "VALUE=a,value=b" keeps only
    // VALUE=a.
    QList<std::pair<QString, QString>> entries;
    for (const QString& item : FromCommaText(line)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Items with no '=' ("justtext") or an empty name ("=novalue") are skipped.
        if (eq <= 0)
            continue;
        const QString name = item.left(eq);
        bool seen = false;
        for (const auto& e : entries)
            seen = seen || TParamList::SameName(e.first, name);
        if (!seen)
            entries.append({name, item.mid(eq + 1)});
    }
    // Names whose template value survives an empty or missing value on the line.
    static const QStringList kKept = {S("DISPLAYNAME"), S("ISVISIBLE"),  S("HIDEVALUE"),       S("UseDefaultIque"),
                                      S("IqueMode"),    S("PanelCount"), S("IquePicsToSelect"), S("UseMozRepl"),
                                      S("UseAltIE"),    S("UseChrome"),  S("AlwaysIque")};
    // These three keep their value only on a PASSWORD step.
    static const QStringList kKeptByPasswords = {S("EXPIRED"), S("PWDOPTIONS"), S("DTCREATED")};
    QList<bool> taken(entries.size(), false);
    // Walks its own copy of the names while SetValue changes the entries. Each name takes at most
    // one untaken entry.
    for (const QString& name : QStringList(op.ParamsNames())) {
        QString value;
        for (qsizetype k = 0; k < entries.size(); ++k)
            if (!taken[k] && TParamList::SameName(entries[k].first, name)) {
                taken[k] = true;
                value = entries[k].second;
                break;
            }
        const bool kept = kKept.contains(name) || (op.OperationType() == otPassword && kKeptByPasswords.contains(name));
        // Worked case for USERNAME with "VALUE=a": ISVISIBLE is kept, so it stays 1. ENABLED is
        // not kept, so its empty value leaves it out, as the first case of the letter-case test
        // shows.
        if (value.isEmpty() && kept)
            continue;
        op.ParamsValues().SetValue(name, value);
    }
    // Names the step does not accept come last, in line order, and only with a non-empty value.
    for (qsizetype k = 0; k < entries.size(); ++k)
        if (!taken[k] && !entries[k].second.isEmpty())
            op.SetParamValue(entries[k].first, entries[k].second);
}

} // namespace

// Parameter lines of many shapes (names in other letter cases, names given
// twice, empty values, quoted items, names no step accepts, items without
// a name, the names a copy writes in the order it writes them) read into
// every kind of step, and as a script's steps, exactly as the rule read
// step by step gives them.
TEST(ScriptParser, AParameterLineReadsAsTheRuleReadStepByStepGivesIt)
{
    TScriptParser parser;
    // Names in several letter cases, unaccepted names and a non-ASCII name, so every branch of the
    // rule is reached.
    const QStringList names = {S("ISVISIBLE"), S("enabled"),     S("Value"),    S("DISPLAYNAME"), S("HIDEVALUE"),
                               S("EXPIRED"),   S("PWDOPTIONS"),  S("IqueMode"), S("iquemode"),    S("UnickID"),
                               S("LoginType"), S("paramEmail"),  S("PARAMS"),   S("WINDOWCLASS"), S("UNKNOWN1"),
                               S("Other"),     S("ROBOLOGINPWD"), S("AutoLogin"), S("Ünïcode")};
    const QStringList values = {S(""), S("0"), S("1"), S("x"), S("a b"), S("with,comma"), S("q\"uote"), S("=eq"),
                                S("10"), S("Password")};
    std::uint32_t seed = 12345;
    // A linear congruential step. The low 8 bits are dropped before taking the remainder mod n.
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int checked = 0;
    for (const auto& t : parser.TemplateList()) {
        for (int round = 0; round < 60; ++round) {
            // Two copies of one template: fast is read by ParseOperationText, slow by
            // ReadStepByStep, and after each line their entries must match.
            auto fast = parser.GetOperationTemplateByName(t->OperationName);
            auto slow = parser.GetOperationTemplateByName(t->OperationName);
            // a second line read into the step the first one changed
            for (int pass = 0; pass < 2; ++pass) {
                QStringList items;
                // often the names a copy of the template writes first, in
                // their order, as a script mostly has them
                if (next(2) == 0)
                    for (const QString& name : t->ParamsNames())
                        if (next(4) != 0)
                            items << name + QLatin1Char('=') + values[int(next(std::uint32_t(values.size())))];
                const int count = int(next(9));
                for (int i = 0; i < count; ++i) {
                    // One item in twelve has no name at all.
                    if (next(12) == 0) {
                        items << S("noname");
                        continue;
                    }
                    items << names[int(next(std::uint32_t(names.size())))] + QLatin1Char('=')
                            + values[int(next(std::uint32_t(values.size())))];
                }
                const QString line = ToCommaText(items);
                if (pass == 0) {
                    // the same line read as a script's step, made from the
                    // template itself (its ENABLED as the template has it)
                    auto fromTemplate = parser.GetOperationTemplateByName(t->OperationName);
                    // A step read from a script starts from the template, whose ENABLED is 0,
                    // while a copy carries 1. Disabling the copy makes both start alike.
                    fromTemplate->SetEnabled(false);
                    ReadStepByStep(*fromTemplate, line);
                    TScriptParser script;
                    script.ParseOperationsText(S("COMMAND=") + t->OperationName + S("\r\n") + line + S("\r\n"));
                    // back() is the USERNAME-like step; the hidden service block precedes it.
                    const TOperation& step = *script.OperationList().back();
                    ASSERT_EQ(step.ParamsValues().Entries(), fromTemplate->ParamsValues().Entries())
                        << t->OperationName.toStdString() << ": " << line.toStdString();
                    ASSERT_EQ(step.ParamsNames(), fromTemplate->ParamsNames()) << line.toStdString();
                }
                fast->ParseOperationText(line);
                ReadStepByStep(*slow, line);
                ASSERT_EQ(fast->ParamsValues().Entries(), slow->ParamsValues().Entries())
                    << t->OperationName.toStdString() << ": " << line.toStdString();
                ASSERT_EQ(fast->ParamsNames(), slow->ParamsNames()) << line.toStdString();
            }
            ++checked;
        }
    }
    // 22 templates times 60 rounds: no template was skipped.
    EXPECT_EQ(checked, 22 * 60);
}
