// The editor's fields written to a script and read back, without a window.
#include "challenge/settings/IqueMode.h"
#include "core/model/PathRecord.h"
#include "core/script/ScriptParser.h"
#include "core/script/ServiceInfo.h"
#include "records/editor/DestinationScript.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Passed to every build as the date of today, so the date fields a build fills in can be compared
// with it exactly.
const QString kToday = QStringLiteral("12.13.26");

// A destination with every main field set: login by user name, group 3, position 7. Each
// round-trip case starts from it and changes only what it tests, so the others' checks can rely on
// these values.
TDestinationFields Filled()
{
    TDestinationFields f;
    f.Name = QStringLiteral("Mail");
    f.Url = QStringLiteral("https://mail.example.org/");
    f.UserName = QStringLiteral("sam");
    f.Email = QStringLiteral("sam@example.org");
    f.Phone = QStringLiteral("+1 555 0100");
    f.Pass = QStringLiteral("Secret-1");
    f.LoginType = ltLogin;
    f.IqueModeTag = im33New;
    f.GroupId = 3;
    f.Pos = 7;
    return f;
}

// Wraps a built script as the stored row the loader reads: the script text as Command, with the
// group and default flag taken from the build. The position defaults to 7, the same as Filled's
// Pos.
TPathRecord PathOf(const TBuiltScript& built, const QString& name, int pos = 7)
{
    TPathRecord p;
    p.Name = name;
    p.Command = built.Text;
    p.Pos = pos;
    p.GroupID = built.GroupId;
    p.IsDefault = built.IsDefault;
    return p;
}

// One round-trip case. Change edits the fields and the original record before the build. Check
// gets the loaded fields, the loaded original record, and a parser over the built text, so it can
// look at step order and flags. Case also names the generated test.
struct TRoundTrip {
    const char* Case;
    std::function<void(TDestinationFields&, TOriginalRecord&)> Change;
    std::function<void(const TDestinationFields&, const TOriginalRecord&, TScriptParser&)> Check;
};

class RoundTripTest : public ::testing::TestWithParam<TRoundTrip> {};

// Builds from the changed fields with no script kept (the empty third argument), then loads that
// text into empty structures. The build must hand out a UnickID, and the load must return it
// together with the name; Check covers the rest.
TEST_P(RoundTripTest, FieldsSurviveSaveAndLoad)
{
    TDestinationFields f = Filled();
    TOriginalRecord o;
    GetParam().Change(f, o);
    const TBuiltScript built = BuildDestinationScript(f, o, {}, kToday);
    ASSERT_FALSE(built.UnickID.isEmpty());

    TDestinationFields loaded;
    TOriginalRecord lo;
    bool afterImport = false;
    const TLoadOutcome outcome = LoadDestination(PathOf(built, f.Name), loaded, lo, afterImport);
    ASSERT_TRUE(outcome.Loaded);
    EXPECT_EQ(loaded.Name, f.Name);
    EXPECT_EQ(lo.UnickID, built.UnickID);
    TScriptParser parser;
    // Parses the built text again so Check can look at the steps as written, not only at what
    // LoadDestination made of them.
    parser.ParseOperationsText(built.Text);
    GetParam().Check(loaded, lo, parser);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoundTripTest,
    ::testing::Values(
        TRoundTrip{"LoginTypeLogin", [](TDestinationFields&, TOriginalRecord&) {},
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser& p) {
                       EXPECT_EQ(f.LoginType, ltLogin);
                       EXPECT_EQ(f.UserName, QStringLiteral("sam"));
                       EXPECT_EQ(f.Email, QStringLiteral("sam@example.org"));
                       EXPECT_EQ(f.Phone, QStringLiteral("+1 555 0100"));
                       EXPECT_EQ(f.Pass, QStringLiteral("Secret-1"));
                       EXPECT_EQ(f.GroupId, 3);
                       // login first: user name, telephone, password, then the e-mail
                       QStringList order;
                       for (const auto& op : p.OperationList())
                           order << op->OperationName;
                       // With Filled's values, a login by user name puts the e-mail step last.
                       EXPECT_EQ(order, (QStringList{"SERVICEINFO", "WEBURL", "USERNAME", "TELPHONE", "PASSWORD",
                                                     "EMAILNAME"}));
                   }},
        TRoundTrip{"LoginTypeEmail",
                   [](TDestinationFields& f, TOriginalRecord&) { f.LoginType = ltEmail; },
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser& p) {
                       EXPECT_EQ(f.LoginType, ltEmail);
                       // the user name is kept, switched off while an e-mail signs in
                       EXPECT_EQ(f.UserName, QStringLiteral("sam"));
                       // The lookup with false finds a USERNAME step, while the one with true
                       // finds none. That pair is how the case shows the step is still written but
                       // not in effect.
                       ASSERT_NE(p.GetFirstOperationByName(QStringLiteral("USERNAME"), false), nullptr);
                       EXPECT_EQ(p.GetFirstOperationByName(QStringLiteral("USERNAME"), true), nullptr);
                       QStringList order;
                       for (const auto& op : p.OperationList())
                           order << op->OperationName;
                       // Here the e-mail moves up to follow the user name, ahead of the telephone
                       // and password.
                       EXPECT_EQ(order, (QStringList{"SERVICEINFO", "WEBURL", "USERNAME", "EMAILNAME", "TELPHONE",
                                                     "PASSWORD"}));
                   }},
        TRoundTrip{"LoginTypeTelAndAutoSignIn",
                   [](TDestinationFields& f, TOriginalRecord&) {
                       f.LoginType = ltTel;
                       f.AutoLogin = true;
                   },
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser& p) {
                       EXPECT_EQ(f.LoginType, ltTel);
                       EXPECT_TRUE(f.AutoLogin);
                       // The tel login type reaches the service block as the text "tel", not only
                       // the loaded enum.
                       EXPECT_EQ(p.ServiceInfo()->GetLoginType(), QStringLiteral("tel"));
                   }},
        TRoundTrip{"EmptyPasswordAndLoginGetThePlaceholder",
                   [](TDestinationFields& f, TOriginalRecord&) {
                       // All three cleared. The password and user name come back as the same
                       // placeholder text; the e-mail is left unchecked.
                       f.Pass.clear();
                       f.UserName.clear();
                       f.Email.clear();
                   },
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser&) {
                       EXPECT_EQ(f.Pass, QStringLiteral("Tryouts9087"));
                       EXPECT_EQ(f.UserName, QStringLiteral("Tryouts9087"));
                   }},
        TRoundTrip{"AnEmailSparesTheUserNamePlaceholder",
                   [](TDestinationFields& f, TOriginalRecord&) { f.UserName.clear(); },
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser&) {
                       // With an e-mail still present, the empty user name stays empty instead of
                       // getting the placeholder from the previous case.
                       EXPECT_TRUE(f.UserName.isEmpty());
                       EXPECT_EQ(f.Email, QStringLiteral("sam@example.org"));
                   }},
        TRoundTrip{"PreviousPasswordAndDates",
                   [](TDestinationFields&, TOriginalRecord& o) {
                       // Only the original record changes. The current password in Filled stays,
                       // and the previous one, its options and its expiry text must survive the
                       // trip alongside it.
                       o.LastPwd = QStringLiteral("Old-0");
                       o.PwdOptions = QStringLiteral("657");
                       o.ExpiredData = QStringLiteral("90");
                   },
                   [](const TDestinationFields& f, const TOriginalRecord& o, TScriptParser& p) {
                       EXPECT_EQ(f.Pass, QStringLiteral("Secret-1"));
                       EXPECT_EQ(o.LastPwd, QStringLiteral("Old-0"));
                       EXPECT_EQ(o.PwdOptions, QStringLiteral("657"));
                       EXPECT_EQ(o.ExpiredData, QStringLiteral("90"));
                       // The original record had no dates, so the build sets both creation dates
                       // to the date it was given.
                       EXPECT_EQ(o.DateCreated, kToday);
                       EXPECT_EQ(o.LastDateCreated, kToday);
                       // The first PASSWORD step, found with the false lookup, holds the previous
                       // password. The current one therefore lies in a later step, and both are
                       // read back separately.
                       const TOperation* previous = p.GetFirstOperationByName(QStringLiteral("PASSWORD"), false);
                       ASSERT_NE(previous, nullptr);
                       EXPECT_EQ(previous->GetValue(), QStringLiteral("Old-0"));
                   }},
        TRoundTrip{"HiddenPassword",
                   [](TDestinationFields& f, TOriginalRecord&) { f.HidePass = true; },
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser& p) {
                       EXPECT_TRUE(f.HidePass);
                       // The hide flag is written on the PASSWORD step that the true lookup finds,
                       // not only restored into the fields.
                       EXPECT_TRUE(p.GetFirstOperationByName(QStringLiteral("PASSWORD"), true)->GetHideValue());
                   }},
        TRoundTrip{"SecondAddressWithoutPrimaryIsNotWritten",
                   [](TDestinationFields& f, TOriginalRecord&) {
                       // A second address with no primary one is dropped. It loads back empty, and
                       // no WEBURL step is found by the true lookup.
                       f.Url.clear();
                       f.SecondUrl = QStringLiteral("https://second.example.org/");
                   },
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser& p) {
                       EXPECT_TRUE(f.Url.isEmpty());
                       EXPECT_TRUE(f.SecondUrl.isEmpty());
                       EXPECT_EQ(p.GetFirstOperationByName(QStringLiteral("WEBURL"), true), nullptr);
                   }},
        TRoundTrip{"SecondAndTertiaryAddresses",
                   [](TDestinationFields& f, TOriginalRecord&) {
                       f.SecondUrl = QStringLiteral("https://second.example.org/");
                       f.MobiUrl = QStringLiteral("https://m.example.org/");
                       f.TertiaryUrl = QStringLiteral("https://third.example.org/");
                       // The tertiary address carries its field and id. All five values must load
                       // back unchanged.
                       f.TertiaryField = QStringLiteral("field");
                       f.TertiaryId = QStringLiteral("ID-42");
                   },
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser&) {
                       EXPECT_EQ(f.SecondUrl, QStringLiteral("https://second.example.org/"));
                       EXPECT_EQ(f.MobiUrl, QStringLiteral("https://m.example.org/"));
                       EXPECT_EQ(f.TertiaryUrl, QStringLiteral("https://third.example.org/"));
                       EXPECT_EQ(f.TertiaryField, QStringLiteral("field"));
                       EXPECT_EQ(f.TertiaryId, QStringLiteral("ID-42"));
                   }},
        TRoundTrip{"ContactPageAndPostOfficeBox",
                   [](TDestinationFields& f, TOriginalRecord&) {
                       f.Contact.FirstName = QStringLiteral("Ann");
                       f.Contact.LastName = QStringLiteral("Lee");
                       f.Contact.Street = QStringLiteral("1, Main Street");
                       f.Contact.Tel = QStringLiteral("555");
                       f.Contact.Home = QStringLiteral("556");
                       // Contact page fields and the post office box travel in the same script as
                       // the login. A street with a comma checks that it is not split.
                       f.POBox = QStringLiteral("12");
                   },
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser&) {
                       EXPECT_EQ(f.Contact.FirstName, QStringLiteral("Ann"));
                       EXPECT_EQ(f.Contact.LastName, QStringLiteral("Lee"));
                       EXPECT_EQ(f.Contact.Street, QStringLiteral("1, Main Street"));
                       EXPECT_EQ(f.Contact.Tel, QStringLiteral("555"));
                       EXPECT_EQ(f.Contact.Home, QStringLiteral("556"));
                       EXPECT_EQ(f.POBox, QStringLiteral("12"));
                   }},
        TRoundTrip{"ModeSevenReadsAsNone",
                   [](TDestinationFields& f, TOriginalRecord&) { f.IqueModeTag = 7; },
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser&) {
                       EXPECT_EQ(f.IqueModeText, QStringLiteral("None"));
                   }},
        TRoundTrip{"GroupsAboveTenBecomeZero",
                   [](TDestinationFields& f, TOriginalRecord&) { f.GroupId = 12; },
                   [](const TDestinationFields& f, const TOriginalRecord&, TScriptParser& p) {
                       // Group 12 comes back as 0, both in the loaded fields and in the service
                       // block's GroupID text.
                       EXPECT_EQ(f.GroupId, 0);
                       EXPECT_EQ(p.ServiceInfo()->GetGroupID(), QStringLiteral("0"));
                   }}),
    [](const ::testing::TestParamInfo<TRoundTrip>& info) { return std::string(info.param.Case); });

// A script with steps and keys the editor neither shows nor writes.
QString ScriptWithForeignParts()
{
    TScriptParser p;
    // A service-block key the editor neither shows nor writes; a save must carry it over.
    p.ServiceInfo()->SetParamValue(QStringLiteral("BROWSERFLAGS"), QStringLiteral("private,nojs"));
    p.ServiceInfo()->SetUnickID(QStringLiteral("U-1"));
    // Appends one step of a known kind: it takes the kind's template, sets its value and at most
    // one parameter, and puts it at the end of the list. The calls below therefore fix the
    // script's order.
    const auto add = [&p](const char* word, const QString& value, const QString& param = {}, const QString& v = {}) {
        auto op = p.GetOperationTemplateByName(QLatin1String(word));
        op->SetValue(value);
        if (!param.isEmpty())
            op->SetParamValue(param, v);
        p.OperationList().push_back(std::move(op));
    };
    // Foreign steps are placed between the editor's own (address, user name, password), so the
    // test can see where a save moves them.
    add("WEBURL", QStringLiteral("https://old.example.org/"));
    add("SENDTEXT", QStringLiteral("custom text"));
    add("USERNAME", QStringLiteral("old-user"));
    add("SENDKEY", QStringLiteral("TAB"));
    add("DELAY", QStringLiteral("1500"));
    add("PASSWORD", QStringLiteral("old-pass"));
    add("RUNPROGRAM", QStringLiteral("/usr/bin/true"), QStringLiteral("PARAMS"), QStringLiteral("--x"));
    QString text = p.GetOperationsText();
    // a step of a kind this build does not know
    text += QStringLiteral("COMMAND=FUTURESTEP\r\nVALUE=later,WHEN=now\r\n");
    return text;
}

// Loading the old script overwrites Filled's user name with old-user. Only the password is then
// changed before a save that keeps the old text.
TEST(DestinationScriptTest, ASaveKeepsForeignStepsInTheirOrderAfterItsOwn)
{
    const QString old = ScriptWithForeignParts();
    TDestinationFields f = Filled();
    TOriginalRecord o;
    bool afterImport = false;
    TPathRecord path;
    path.Name = QStringLiteral("Mail");
    path.Command = old;
    ASSERT_TRUE(LoadDestination(path, f, o, afterImport).Loaded);
    EXPECT_EQ(f.UserName, QStringLiteral("old-user"));
    f.Pass = QStringLiteral("new-pass");

    const TBuiltScript built = BuildDestinationScript(f, o, old, kToday);
    TScriptParser p;
    p.ParseOperationsText(built.Text);
    QStringList order;
    for (const auto& op : p.OperationList())
        order << op->OperationName + QLatin1Char(':') + op->GetValue();
    // The editor's steps come first, then every foreign step in its original relative order, with
    // the changed password in place.
    EXPECT_EQ(order, (QStringList{"SERVICEINFO:", "WEBURL:https://old.example.org/", "USERNAME:old-user",
                                  "PASSWORD:new-pass", "SENDTEXT:custom text", "SENDKEY:TAB", "DELAY:1500",
                                  "RUNPROGRAM:/usr/bin/true", "FUTURESTEP:later"}));
    // Returns the first step whose name matches exactly, or null.
    const auto find = [&p](const char* word) -> const TOperation* {
        for (const auto& op : p.OperationList())
            if (op->OperationName == QLatin1String(word))
                return op.get();
        return nullptr;
    };
    const TOperation* program = find("RUNPROGRAM");
    const TOperation* future = find("FUTURESTEP");
    ASSERT_NE(program, nullptr);
    ASSERT_NE(future, nullptr);
    EXPECT_EQ(program->GetParamValue(QStringLiteral("PARAMS")), QStringLiteral("--x"));
    EXPECT_EQ(future->GetParamValue(QStringLiteral("WHEN")), QStringLiteral("now"));
    // The unknown step appears as often as before, so the save neither drops it nor writes it
    // twice.
    EXPECT_EQ(old.count(QLatin1String("FUTURESTEP")), built.Text.count(QLatin1String("FUTURESTEP")));
    EXPECT_EQ(p.ServiceInfo()->GetParamValue(QStringLiteral("BROWSERFLAGS")), QStringLiteral("private,nojs"));
    // The UnickID is taken from the old script, not newly made.
    EXPECT_EQ(built.UnickID, QStringLiteral("U-1"));
    // saving again changes nothing more
    TOriginalRecord o2 = o;
    TDestinationFields f2 = f;
    EXPECT_EQ(BuildDestinationScript(f2, o2, built.Text, kToday).Text, built.Text);
}

// A save after a load takes over the script the load read instead of
// reading its text again: it writes the same text, foreign steps and keys
// included, as a save that reads the text.
TEST(DestinationScriptTest, ASaveOverTheLoadsReadScriptWritesWhatASaveOfItsTextDoes)
{
    const QString old = ScriptWithForeignParts();
    TPathRecord path;
    path.Name = QStringLiteral("Mail");
    path.Command = old;
    // Loads the same old script and then makes the same two edits. When read is non-null, the load
    // hands over the parser it used through it.
    const auto load = [&path](TDestinationFields& f, TOriginalRecord& o, std::unique_ptr<TScriptParser>* read) {
        bool afterImport = false;
        ASSERT_TRUE(LoadDestination(path, f, o, afterImport, read).Loaded);
        f.Pass = QStringLiteral("new-pass");
        f.Phone = QStringLiteral("+1 555 0199");
    };
    TDestinationFields f1 = Filled(), f2 = Filled();
    TOriginalRecord o1, o2;
    std::unique_ptr<TScriptParser> read;
    load(f1, o1, &read);
    // The second load keeps nothing, so its save must parse the old text itself.
    load(f2, o2, nullptr);
    // The load must have handed over its parser for the two saves to be compared.
    ASSERT_NE(read, nullptr);
    // The parser is moved in, so read is left empty after this line.
    const TBuiltScript over = BuildDestinationScriptOverRead(f1, o1, std::move(read), kToday);
    const TBuiltScript anew = BuildDestinationScript(f2, o2, old, kToday);
    EXPECT_EQ(over.Text, anew.Text);
    EXPECT_EQ(over.UnickID, anew.UnickID);
    // Both saves must also agree on the date they set in the original record.
    EXPECT_EQ(o1.DateCreated, o2.DateCreated);
    EXPECT_TRUE(over.Text.contains(QLatin1String("FUTURESTEP")));
    EXPECT_TRUE(over.Text.contains(QLatin1String("BROWSERFLAGS")));
}

TEST(DestinationScriptTest, AnUnreadableKeptScriptStopsTheSaveUnchanged)
{
    TDestinationFields f = Filled();
    // Left empty, this field is one a successful build would fill with the placeholder. Finding it
    // still empty after the throw shows the build stopped before touching the fields.
    f.Pass.clear();
    TOriginalRecord o;
    EXPECT_ANY_THROW(BuildDestinationScript(f, o, QStringLiteral("not a script\r\nat all\r\n"), kToday));
    EXPECT_TRUE(f.Pass.isEmpty()); // no placeholder written into the field
}

TEST(DestinationScriptTest, AnImportKeepsTheUsersValuesOverPlaceholdersAndGaps)
{
    // the imported destination: placeholders and no e-mail
    TDestinationFields imported;
    imported.Name = QStringLiteral("Shop");
    imported.Url = QStringLiteral("https://shop.example.org/");
    TOriginalRecord io;
    // Only a name and an address, so the script holds the placeholder password and user name and
    // has no e-mail.
    const TBuiltScript script = BuildDestinationScript(imported, io, {}, kToday);

    TDestinationFields f = Filled();
    TOriginalRecord o;
    // A non-empty UnickID stands for a destination loaded before the import. With the flag set,
    // the load keeps the user's values.
    o.UnickID = QStringLiteral("loaded-before");
    bool afterImport = true;
    ASSERT_TRUE(LoadDestination(PathOf(script, QStringLiteral("Shop")), f, o, afterImport).Loaded);
    EXPECT_TRUE(afterImport);
    EXPECT_EQ(f.Pass, QStringLiteral("Secret-1"));
    EXPECT_EQ(f.UserName, QStringLiteral("sam"));
    EXPECT_EQ(f.Email, QStringLiteral("sam@example.org"));
    // Even the address stays the user's, not the imported one.
    EXPECT_EQ(f.Url, QStringLiteral("https://mail.example.org/"));

    // without a destination loaded before, the flag is dropped and the script holds
    TDestinationFields g = Filled();
    TOriginalRecord fresh;
    // Set, but fresh has no UnickID, so the load clears it and takes the script's placeholder.
    bool flag = true;
    ASSERT_TRUE(LoadDestination(PathOf(script, QStringLiteral("Shop")), g, fresh, flag).Loaded);
    EXPECT_FALSE(flag);
    EXPECT_EQ(g.Pass, QStringLiteral("Tryouts9087"));
}

// In these cases protection needs the script's default flag and a position from 1 to 10. Position
// 0 or 11, or no flag, leaves the destination unprotected.
TEST(DestinationScriptTest, DefaultDestinationsAreProtectedByTheirOwnFlag)
{
    const struct {
        int Pos;
        bool IsDefault;
        bool Protected;
    } cases[] = {{1, true, true}, {10, true, true}, {11, true, false}, {0, true, false}, {3, false, false}};
    for (const auto& c : cases) {
        TDestinationFields f = Filled();
        f.IsDefault = c.IsDefault;
        TOriginalRecord o;
        const TBuiltScript built = BuildDestinationScript(f, o, {}, kToday);
        TPathRecord path = PathOf(built, f.Name, c.Pos);
        path.IsDefault = false; // the script's flag alone counts
        TDestinationFields loaded;
        loaded.IsDefault = !c.IsDefault; // what the previous destination left in the box
        TOriginalRecord lo;
        bool afterImport = false;
        EXPECT_EQ(LoadDestination(path, loaded, lo, afterImport).Protected, c.Protected) << c.Pos << c.IsDefault;
    }
}

// A path with no name loads nothing. AutoLogin is still cleared, while the user name set by Filled
// stays.
TEST(DestinationScriptTest, ANamelessDestinationLoadsNothing)
{
    TDestinationFields f = Filled();
    f.AutoLogin = true;
    TOriginalRecord o;
    bool afterImport = false;
    TPathRecord path;
    EXPECT_FALSE(LoadDestination(path, f, o, afterImport).Loaded);
    EXPECT_FALSE(f.AutoLogin);
    EXPECT_EQ(f.UserName, QStringLiteral("sam"));
}

// The service block's own keys, which the editor writes itself, are told
// apart from the keys it carries over, in any letter case.
TEST(DestinationScriptTest, EditorServiceKeysInAnyCase)
{
    // Only exact key names count, in any case, including Unicode case folding. A shorter name, a
    // trailing space, an extra letter or an empty key does not.
    const struct {
        QString Key;
        bool Own;
    } cases[] = {
        {QStringLiteral("Pos"), true},
        {QStringLiteral("POS"), true},
        {QStringLiteral("unickid"), true},
        {QStringLiteral("UNIC") + QChar(0x212A) + QStringLiteral("ID"), true}, // the Kelvin sign folds to k
        {QStringLiteral("PanelCount"), true},
        {QStringLiteral("Po"), false},
        {QStringLiteral("Pos "), false},
        {QStringLiteral("PosX"), false},
        {QString(), false},
        {QStringLiteral("Comment"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEditorServiceKey(c.Key), c.Own) << c.Key.toStdString();
}

} // namespace
} // namespace qm
