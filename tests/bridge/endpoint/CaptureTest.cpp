/*
 * Drives the endpoint's create-new-script and cancel-script requests against a real vault and
 * inspects what each capture leaves in RECORDS. It checks the decrypted script's steps and service
 * flags, the row's columns, its position and identity, how one unique_id maps to one destination
 * until it is cancelled, and that failures leave the table as it was. Later tests check that the
 * main window list shows a capture only after its queued rebuild, and that stamps and positions
 * stay consistent with sync parts written from another connection. The fixture builds request
 * bodies from name/JSON-text pairs, and its helpers read rows back through Db(), decrypting and
 * parsing their scripts.
 */
#include "EndpointFixture.h"

#include "LockWait.h"
#include "bridge/endpoint/DestinationCapture.h"
#include "core/AppPaths.h"
#include "core/DayNumber.h"
#include "core/Identity.h"
#include "core/sync/SyncPartWriter.h"
#include "records/main/PathCells.h"
#include "tests/support/SqlRows.h"

#include <algorithm>
#include <sqlite3.h>
#include <thread>

using namespace qm;
using namespace qm::test;

namespace {

class CaptureTest : public TEndpointTest {
protected:
    // Every test here runs with the main window in place, whose records list the captures ask to
    // rebuild.
    void SetUp() override
    {
        TEndpointTest::SetUp();
        MakeMainWindow();
    }
    // A create-new-script body; members given as name -> JSON value text.
    THttpReply Create(const std::vector<std::pair<QString, QString>>& members)
    {
        // RequestType always comes first. Each value is pasted in verbatim as JSON text, so
        // callers wrap strings in J(...) and pass numbers or already-quoted keys such as "\"k1\""
        // raw.
        QStringList parts{QStringLiteral("\"RequestType\":\"create-new-script\"")};
        for (const auto& [name, value] : members)
            parts << JsonString(name) + QLatin1Char(':') + value;
        return Post(QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}'));
    }
    // The key is raw JSON text: "\"k1\"" cancels the string key k1, while an unquoted number would
    // be sent as a number.
    THttpReply Cancel(const QString& key)
    {
        return Post(QStringLiteral("{\"RequestType\":\"cancel-script\",\"unique_id\":%1}").arg(key));
    }
    static QString J(const QString& v) { return JsonString(v); }
    // Counts every row, including the ones that AddDestination adds.
    int Count() { return Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(); }
    // The script of a row, decrypted, parsed.
    std::unique_ptr<TScriptParser> Script(int id)
    {
        // All three columns go to DecryptStoredScript, which receives the encryption flag
        // alongside both script texts.
        auto st = Db().Prepare(
            QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
        st.BindInt(QStringLiteral("ID"), id);
        EXPECT_TRUE(st.Next());
        auto parser = std::make_unique<TScriptParser>();
        parser->ParseOperationsText(DecryptStoredScript(st.Text(0), st.Text(1), int(st.Int(2))));
        return parser;
    }
    // The steps after the service block: the command word, "-" in front when disabled.
    QStringList Steps(int id)
    {
        const auto parser = Script(id);
        QStringList steps;
        // Index 0 is the service block, so the steps start at 1.
        for (std::size_t i = 1; i < parser->OperationList().size(); ++i) {
            const TOperation* op = parser->OperationList()[i].get();
            // A disabled USERNAME step is listed as "-USERNAME".
            steps << (op->GetEnabled() ? QString() : QStringLiteral("-")) + op->OperationName;
        }
        return steps;
    }
    // The largest ID stands for the row the latest create touched. An update keeps its ID, as the
    // key test checks.
    int LastId() { return Db().QueryValue(QStringLiteral("SELECT MAX(ID) FROM RECORDS")).toInt(); }
    // Asks get-user-info about the row and returns the "faces" member of the first object in the
    // reply.
    QString Faces(int id, const QString& url)
    {
        const THttpReply r = Post(QStringLiteral("{\"RequestType\":\"get-user-info\",\"Url\":%1,\"LoginID\":%2}")
                                      .arg(J(url))
                                      .arg(id));
        return FirstObject(r.Text).value(QStringLiteral("faces")).toString();
    }
};

} // namespace

// Each case posts a capture and checks three things: the step order, the eight service parameters
// and the faces value reported back. With email as login the EMAILNAME step comes before a
// disabled USERNAME; without it, USERNAME and PASSWORD come first. Empty values add no step, so
// the last case keeps only WEBURL. "medium" in lower case is reported as None and gets the same
// parameters as an empty preset. Firefox sets UseMozRepl 1 and UseChrome 0, while Chrome and an
// empty browser both give UseChrome 1.
TEST_F(CaptureTest, StepOrderPresetsAndBrowserFlags)
{
    const struct {
        const char* EmailAsLogin;
        const char* User;
        const char* Email;
        const char* Pwd;
        const char* Faces;
        const char* Browser;
        QStringList Steps;
        QString Service; // IqueMode PanelCount IquePicsToSelect UseDefaultIque AlwaysIque UseMozRepl UseChrome UseAltIE
        QString Reported;
    } cases[] = {
        {"true", "ann", "ann@x.org", "pw", "Medium", "Chrome", {"WEBURL", "EMAILNAME", "-USERNAME", "PASSWORD"},
         "4 2 2 0 1 0 1 0", "Medium"},
        {"false", "ann", "ann@x.org", "pw", "medium", "", {"WEBURL", "USERNAME", "PASSWORD", "EMAILNAME"},
         "10 3 1 1 0 0 1 0", "None"},
        {"true", "", "ann@x.org", "", "Minimal", "firefox", {"WEBURL", "EMAILNAME"}, "10 1 1 0 1 1 0 0", "Minimal"},
        {"true", "ann", "", "pw", "Mystifying", "Chrome", {"WEBURL", "-USERNAME", "PASSWORD"}, "1 4 3 0 1 0 1 0",
         "Mystifying"},
        {"false", "", "", "", "", "", {"WEBURL"}, "10 3 1 1 0 0 1 0", "None"},
    };
    // Each case gets its own address and a numeric unique_id n, so no case reuses another's key.
    int n = 0;
    for (const auto& c : cases) {
        const QString url = QStringLiteral("https://site%1.example.org/login").arg(++n);
        const THttpReply r = Create({{"Url", J(url)},
                                     {"desc", J(QStringLiteral("Site %1").arg(n))},
                                     {"username", J(QLatin1String(c.User))},
                                     {"email", J(QLatin1String(c.Email))},
                                     {"pwd", J(QLatin1String(c.Pwd))},
                                     {"use_email_as_login", J(QLatin1String(c.EmailAsLogin))},
                                     {"faces", J(QLatin1String(c.Faces))},
                                     {"Browser", J(QLatin1String(c.Browser))},
                                     {"unique_id", QString::number(n)}});
        ASSERT_EQ(r.Status, 200) << r.Text.toStdString();
        EXPECT_EQ(r.Text, QStringLiteral("done"));
        // The newest row is the capture just made, because every case uses a fresh key.
        const int id = LastId();
        EXPECT_EQ(Steps(id), c.Steps) << n;
        const auto parser = Script(id);
        const TServiceInfo* s = parser->ServiceInfo();
        const QString service = QStringList{s->GetParamValue(ServiceKeys::IqueMode),
                                            s->GetParamValue(ServiceKeys::PanelCount),
                                            s->GetParamValue(ServiceKeys::IquePicsToSelect),
                                            s->GetParamValue(ServiceKeys::UseDefaultIque),
                                            s->GetParamValue(ServiceKeys::AlwaysIque),
                                            s->GetParamValue(ServiceKeys::UseMozRepl),
                                            s->GetParamValue(ServiceKeys::UseChrome),
                                            s->GetParamValue(ServiceKeys::UseAltIE)}
                                    .join(QLatin1Char(' '));
        EXPECT_EQ(service, c.Service) << n;
        // The mode is one the challenge keeps when it reads it back.
        EXPECT_EQ(int(s->GetIqueMode()), s->GetParamValue(ServiceKeys::IqueMode).toInt()) << n;
        EXPECT_EQ(Faces(id, url), c.Reported) << n;
        // The WEBURL step carries the address as its value and desc as its display name.
        const TOperation* address = parser->GetFirstOperationByName(QStringLiteral("WEBURL"), true);
        EXPECT_EQ(address->GetValue(), url);
        EXPECT_EQ(address->GetDisplayName(), QStringLiteral("Site %1").arg(n));
    }
}

TEST_F(CaptureTest, ValuesAreStoredExactlyEncryptedAndWithANewIdentity)
{
    // Quotes, backslashes, an apostrophe and non-ASCII characters check that nothing is escaped
    // twice or lost on the way in or out.
    const QString pwd = QString::fromUtf8("p\"w\\x'é€");
    const QString user = QString::fromUtf8("Zoë \"Z\"");
    const QString notes = QString::fromUtf8("line one\nline two, \"quoted\" \\ 漢字");
    const THttpReply r = Create({{"Url", J("https://www.example.org/login")},
                                 {"desc", J("")},
                                 {"username", J(user)},
                                 {"pwd", J(pwd)},
                                 {"notes", J(notes)},
                                 {"unique_id", "\"k1\""}});
    ASSERT_EQ(r.Status, 200);
    const int id = LastId();
    // Rows joins the columns with '|'. The expected row reads: NAME falls back to the address
    // because desc is empty; COMMENT holds the notes (newline included); group 0, position 11;
    // ISMANUAL 1; not default; not deleted; CT2ENCRYPTED 1; a 32-character UNICKID; both stamps
    // above 45000; EXPIREDATA 0.
    const QStringList row = Rows(Db(), QStringLiteral("SELECT NAME, COMMENT, GROUPID, POS, ISMANUAL, ISDEFAULT, "
                                                      "ISDELETED, CT2ENCRYPTED, LENGTH(UNICKID), DATECREATED > 45000, "
                                                      "LASTUPDATED > 45000, EXPIREDATA FROM RECORDS"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row.first(), QStringLiteral("https://www.example.org/login|") + notes + QStringLiteral("|0|11|1|0|0|1|32|1|1|0"));

    // Both script columns hold encrypted text; the service block carries the row's identity.
    const QString clear = Script(id)->GetOperationsText();
    const QString ct2 = Db().QueryValue(QStringLiteral("SELECT COMMANDTEXT2 FROM RECORDS")).toString();
    // The clear script would contain the step name PASSWORD, so its absence shows that the column
    // does not hold clear text.
    EXPECT_FALSE(ct2.contains(QStringLiteral("PASSWORD")));
    // Decrypting COMMANDTEXT2 on its own yields the same text as the parsed script.
    EXPECT_EQ(DecryptText(ct2), clear);
    EXPECT_EQ(Script(id)->ServiceInfo()->GetUnickID(),
              Db().QueryValue(QStringLiteral("SELECT UNICKID FROM RECORDS")).toString());

    // The values come back exactly.
    const THttpReply back = Post(QStringLiteral("{\"RequestType\":\"get_login_from_id\",\"Url\":\"https://example.org/\","
                                                "\"TabID\":1,\"LoginID\":%1}")
                                     .arg(id));
    const QJsonObject o = FirstObject(back.Text);
    EXPECT_EQ(o.value("pwd").toString(), pwd);
    EXPECT_EQ(o.value("user_name").toString(), user);
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("https://www.example.org/login"));
}

TEST_F(CaptureTest, OneKeyOneDestinationUntilItIsCancelled)
{
    const auto save = [this](const char* key, const char* pwd) {
        return Create({{"Url", J("https://example.org/")}, {"desc", J("Ex")}, {"username", J("u")},
                       {"pwd", J(QLatin1String(pwd))}, {"unique_id", QLatin1String(key)}});
    };
    // Keys are sent quoted, so "\"k1\"" is the JSON string k1.
    ASSERT_EQ(save("\"k1\"", "first").Text, QStringLiteral("done"));
    const int id = LastId();
    const QString unick = Db().QueryValue(QStringLiteral("SELECT UNICKID FROM RECORDS")).toString();
    // A second save under the same key rewrites the row in place: still one row, the same ID, the
    // new password in the script, and the UNICKID kept. No duplicate is recorded, since
    // LastDuplicaterecordID stays -1.
    ASSERT_EQ(save("\"k1\"", "second").Text, QStringLiteral("done"));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(LastId(), id);
    EXPECT_TRUE(Script(id)->GetOperationsText().contains(QStringLiteral("second")));
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT UNICKID FROM RECORDS")).toString(), unick); // kept by the update
    EXPECT_EQ(DM.LastDuplicaterecordID, -1);

    // Without a key every save is a destination of its own.
    ASSERT_EQ(Create({{"Url", J("https://example.org/")}}).Text, QStringLiteral("done"));
    EXPECT_EQ(Count(), 2);

    // The cancels run in order and each sees the effects of the one before. A key never saved
    // answers empty and deletes nothing. k1 answers "done" and removes its row. The same key again
    // answers empty, because the first cancel forgot it.
    const struct {
        QString Key;
        QString Reply;
        int Rows;
    } cancels[] = {
        {"\"never\"", "", 2}, // a key never saved
        {"\"k1\"", "done", 1},
        {"\"k1\"", "", 1},    // the key is forgotten
    };
    for (const auto& c : cancels) {
        const THttpReply r = Cancel(c.Key);
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Text, c.Reply) << c.Key.toStdString();
        EXPECT_EQ(Count(), c.Rows) << c.Key.toStdString();
    }
    // A cancel without any unique_id also answers empty.
    EXPECT_EQ(Post(QStringLiteral("{\"RequestType\":\"cancel-script\"}")).Text, QString());
    // Saving under the cancelled key makes a new destination.
    ASSERT_EQ(save("\"k1\"", "third").Text, QStringLiteral("done"));
    EXPECT_EQ(Count(), 2);
    EXPECT_GT(LastId(), id);
}

// Worked example: group 0 holds positions 10, 11, 12 and 14, and a new capture goes to 11. Eleven
// and Twelve move up by one to 12 and 13. Fourteen stays at 14 because 13 was free, so the shift
// stops at the first gap. Ten keeps 10.
TEST_F(CaptureTest, TheNewDestinationTakesPosition11OfGroup0AndTheOthersMoveOn)
{
    const auto at = [this](const QString& name) {
        return Rows(Db(), QStringLiteral("SELECT GROUPID || ':' || POS FROM RECORDS WHERE NAME = '%1'").arg(name)).value(0);
    };
    AddDestination("Ten", 10, {{"WEBURL", "https://a.org/"}});
    AddDestination("Eleven", 11, {{"WEBURL", "https://b.org/"}});
    AddDestination("Twelve", 12, {{"WEBURL", "https://c.org/"}});
    AddDestination("Fourteen", 14, {{"WEBURL", "https://d.org/"}});
    // Placed in group 3 at position 5, so the edit below has to move it into group 0.
    const int edited = AddDestination("In group 3", 5, {{"WEBURL", "https://e.org/"}}, {}, 3);

    ASSERT_EQ(Create({{"Url", J("https://new.org/")}, {"desc", J("New")}}).Text, QStringLiteral("done"));
    EXPECT_EQ(at("Ten"), QStringLiteral("0:10"));
    EXPECT_EQ(at("New"), QStringLiteral("0:11"));
    EXPECT_EQ(at("Eleven"), QStringLiteral("0:12"));
    EXPECT_EQ(at("Twelve"), QStringLiteral("0:13"));
    EXPECT_EQ(at("Fourteen"), QStringLiteral("0:14"));

    // An edit places the destination the same way: never two at one position.
    const THttpReply r = Create({{"Url", J("https://e.org/")},
                                 {"desc", J("Edited")},
                                 {"notes", J("changed")},
                                 {"is_edit", J("true")},
                                 {"unique_id", J(QString::number(edited))}});
    ASSERT_EQ(r.Status, 200) << r.Text.toStdString();
    EXPECT_EQ(at("Edited"), QStringLiteral("0:11"));
    EXPECT_EQ(at("New"), QStringLiteral("0:12"));
    EXPECT_EQ(at("Eleven"), QStringLiteral("0:13"));
    EXPECT_EQ(at("Twelve"), QStringLiteral("0:14"));
    EXPECT_EQ(at("Fourteen"), QStringLiteral("0:15"));
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT COMMENT, UNICKID FROM RECORDS WHERE ID = %1").arg(edited)),
              QStringList({"changed|ID-In group 3"}));
    // Any pair of rows sharing a group and position would show up as a row here.
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT COUNT(*) FROM RECORDS GROUP BY GROUPID, POS HAVING COUNT(*) > 1")),
              QStringList());
}

TEST_F(CaptureTest, FailuresAnswer500AndStoreNothing)
{
    const int existing = AddDestination("Kept", 3, {{"WEBURL", "https://kept.org/"}});
    // Each case is refused with 500 and a fixed message, and leaves only the row named Kept and no
    // recorded duplicate.
    const struct {
        const char* Why;
        std::vector<std::pair<QString, QString>> Members;
        QString Text;
    } cases[] = {
        {"an edit identity that is no number",
         {{"Url", J("https://x.org/")}, {"is_edit", J("true")}, {"unique_id", J("abc")}},
         "The unique_id of the destination to edit is not a whole number"},
        {"an edit of a destination that is gone",
         {{"Url", J("https://x.org/")}, {"is_edit", J("true")}, {"unique_id", J("9999")}},
         "The destination to update does not exist"},
    };
    for (const auto& c : cases) {
        const THttpReply r = Create(c.Members);
        EXPECT_EQ(r.Status, 500) << c.Why;
        EXPECT_EQ(r.Text, c.Text) << c.Why;
        EXPECT_EQ(Count(), 1) << c.Why;
        EXPECT_EQ(DM.LastDuplicaterecordID, -1) << c.Why;
    }
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT ID, NAME FROM RECORDS")),
              QStringList({QStringLiteral("%1|Kept").arg(existing)}));

    // A refused insert: 500, no key remembered, nothing placed.
    Db().Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON RECORDS BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const THttpReply refused = Create({{"Url", J("https://x.org/")}, {"unique_id", "\"k\""}});
    EXPECT_EQ(refused.Status, 500);
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(DM.FLastCreatedForPluginList.isEmpty());
    Db().Exec(QStringLiteral("DROP TRIGGER refuse"));

    // A saved key whose destination the user deleted: 500 once, then a new one.
    ASSERT_EQ(Create({{"Url", J("https://x.org/")}, {"unique_id", "\"k\""}}).Text, QStringLiteral("done"));
    Db().Exec(QStringLiteral("DELETE FROM RECORDS WHERE NAME = 'https://x.org/'"));
    EXPECT_EQ(Create({{"Url", J("https://x.org/")}, {"unique_id", "\"k\""}}).Status, 500);
    EXPECT_EQ(Create({{"Url", J("https://x.org/")}, {"unique_id", "\"k\""}}).Text, QStringLiteral("done"));
    EXPECT_EQ(Count(), 2);
}

TEST_F(CaptureTest, TheMainWindowListShowsTheCaptureAfterTheQueuedRebuild)
{
    // Showing the form, then flushing before and after moving the test clock by the form's show
    // interval, lets whatever the form scheduled on showing run before the capture is posted.
    RecordsForm->show();
    Flush();
    Clock.Advance(TRecordsForm::ShowIntervalMs);
    Flush();
    ASSERT_EQ(Create({{"Url", J("https://new.org/")}, {"desc", J("Captured")}, {"unique_id", "\"c\""}}).Text,
              QStringLiteral("done"));
    // The rebuild waits in the UI thread's queue; the reply did not wait for it.
    EXPECT_FALSE(RecordsForm->List().Cells().join(QLatin1Char('\n')).contains(QStringLiteral("Captured")));
    // Flush runs the queued rebuild. After it the name appears at index 10 of the list's cells.
    Flush();
    QStringList names;
    for (const QString& cell : RecordsForm->List().Cells())
        names << PathCells::NameOf(cell);
    EXPECT_EQ(names.value(10), QStringLiteral("Captured"));
    // A cancel also queues a rebuild, and the list loses the name only after the next flush.
    ASSERT_EQ(Cancel("\"c\"").Text, QStringLiteral("done"));
    Flush();
    names.clear();
    for (const QString& cell : RecordsForm->List().Cells())
        names << PathCells::NameOf(cell);
    EXPECT_FALSE(names.contains(QStringLiteral("Captured")));
}

// A capture takes its stamp holding the vault's write lock, in the
// transaction that stores the row: when a part was written meanwhile (here
// its export point moves while the capture waits for the lock), the stamp
// still lies beyond the export point, so the next part carries the row.
TEST_F(CaptureTest, ACaptureIsStampedHoldingTheVaultsLockSoAPartWrittenMeanwhileLeavesItForTheNext)
{
    // the first capture under the key stores a new destination, the second
    // updates it
    for (const char* step : {"a new destination", "the one saved earlier under the key"}) {
        // The loop runs twice: the first pass inserts under key n and the second updates the same
        // row. Count stays 1 after both passes.
        SCOPED_TRACE(step);
        // A second connection opens a transaction and stands in for the UI thread's part writer.
        TSqliteConnection part; // the UI thread's writer, its lock held
        part.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadWrite);
        part.Begin();
        TSqliteConnection own; // the endpoint's connection
        own.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadWrite);
        test::TLockWait wait;
        wait.Watch(own);
        const TRequestBody body(QStringLiteral("{\"RequestType\":\"create-new-script\",\"Url\":\"https://new.org/\","
                                               "\"desc\":\"Captured\",\"unique_id\":\"n\"}"));
        TEndpointReply reply;
        // The request runs on its own thread with its own connection. An exception is turned into
        // a 500 reply, so the checks below still run.
        std::thread endpoint([&] {
            const TRequestContext context{body, own, DM, Index, {}, {}, {}};
            try {
                reply = CreateScript(context);
            } catch (const std::exception& e) {
                reply = {500, QString::fromUtf8(e.what())};
            }
            wait.Finish();
        });
        // The export point is moved only after the wait returns, while the endpoint's thread is
        // still running. Waited() is checked afterwards, so a run in which the endpoint never had
        // to wait fails.
        wait.Await();
        // a day past both the clock and the export point as it stands
        const double exportPoint =
            std::max(NowAsStamp(), Db().QueryValue(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")).toDouble()) + 1;
        part.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :E"), {{QStringLiteral("E"), exportPoint}});
        // Committing releases the lock, and the capture can then write its row.
        part.Commit();
        endpoint.join();
        EXPECT_TRUE(wait.Waited());
        ASSERT_EQ(reply.Status, 200) << reply.Text.toStdString();
        EXPECT_EQ(Count(), 1);
        // The stamp lies beyond the moved export point, so it was taken after the lock was
        // acquired, not before the capture waited.
        EXPECT_GT(Db().QueryValue(QStringLiteral("SELECT LASTUPDATED FROM RECORDS WHERE NAME = 'Captured'")).toDouble(),
                  exportPoint);
    }
}

// A capture's row, its stamp and its place are one write: a part written
// right after any commit of the capture (the UI thread may write one at any
// moment) has the new destination at its place, never without one, so the
// other devices place it where this one does.
TEST_F(CaptureTest, APartWrittenAfterAnyCommitOfACaptureHasTheDestinationAtItsPlace)
{
    // Eleven and Twelve fill positions 11 and 12, so each capture has to push them on.
    AddDestination("Eleven", 11, {{"WEBURL", "https://b.org/"}});
    AddDestination("Twelve", 12, {{"WEBURL", "https://c.org/"}});
    struct TAfterCommit {
        TSqliteConnection* Ui = nullptr;
        QString Folder;
        QStringList Places; // of the capture, in each part that carries it
    } after{&Db(), Home.Root() + QStringLiteral("/parts"), {}};
    TSqliteConnection own; // the endpoint's connection
    own.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadWrite);
    // (called once a commit has let the vault's lock go)
    sqlite3_wal_hook(
        own.Handle(),
        [](void* self, sqlite3*, const char*, int) {
            auto* a = static_cast<TAfterCommit*>(self);
            const TSyncPartReport report = TSyncPartWriter(*a->Ui, a->Folder).Write();
            if (report.Written()) {
                TSqliteConnection part;
                part.Open(report.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
                a->Places << Rows(part, QStringLiteral("SELECT POS FROM RECORDS WHERE NAME = 'Captured'"));
            }
            return SQLITE_OK;
        },
        &after);
    // Both passes expect exactly one part with the capture, at 11. The update in the second pass
    // moves nothing, because the row already sits at 11.
    for (const char* step : {"a new destination", "the one saved earlier under the key"}) {
        SCOPED_TRACE(step);
        after.Places.clear();
        const TRequestBody body(QStringLiteral("{\"RequestType\":\"create-new-script\",\"Url\":\"https://new.org/\","
                                               "\"desc\":\"Captured\",\"unique_id\":\"n\"}"));
        const TRequestContext context{body, own, DM, Index, {}, {}, {}};
        ASSERT_EQ(CreateScript(context).Status, 200);
        EXPECT_EQ(after.Places, QStringList{QStringLiteral("11")});
        EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME || ':' || POS FROM RECORDS ORDER BY POS")),
                  (QStringList{"Captured:11", "Eleven:12", "Twelve:13"}));
    }
    // The hook points at a stack object, so it is removed before the object goes out of scope.
    sqlite3_wal_hook(own.Handle(), nullptr, nullptr);
}
