/*
 * Tests the email share invitation end to end against a Python SMTP sink that runs as a child
 * process on a loopback port. Each fixture starts the sink in SetUp, points the SMTP host and port
 * settings at it, and kills it in TearDown. Send starts an invitation and pumps events until it
 * ends. The stored .eml files are turned into JSON by a second script and checked together with
 * the sink's envelope files and connection count. The held variant stops the sink after each
 * message's data, so tests can watch the one-send-at-a-time rule while a send is still under way.
 */
#include "MisbehavingServer.h"
#include "Screenshot.h"
#include "TempHome.h"
#include "core/AppSettings.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/db/SqliteStatement.h"
#include "core/ui/ManualUiClock.h"
#include "exchange/content/NetLimits.h"
#include "exchange/menu/EmailAddress.h"
#include "exchange/menu/EmailInvitation.h"
#include "exchange/menu/EmailShareForm.h"
#include "exchange/menu/MakerSettings.h"
#include "exchange/menu/SendEmailThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// An absolute path, so both helper scripts need Python 3 at this location rather than anywhere on
// PATH.
const char* kPython = "/usr/bin/python3";

// Runs events until the condition holds or 60 s have passed (a bound on a
// failure, not a timing of the test).
template <class F>
bool WaitFor(F condition)
{
    // On expiry the caller gets false, which the tests turn into a failed expectation or
    // assertion.
    QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Each round runs queued events for up to 20 ms, so events posted from the send thread
        // reach this thread while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents alone does not run deleteLater requests here, so they are flushed
        // explicitly; a finished send thread object is only destroyed this way, and the QPointer
        // null checks below wait for exactly that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The aiosmtpd sink on a free loopback port, started for one test. One
// that holds keeps each message, once its data has arrived, unanswered
// until the test releases it.
class TSmtpSink {
public:
    // hHoldEachMessage adds --hold to the script's arguments; hAnswerAtOnce adds nothing.
    enum THolding { hAnswerAtOnce, hHoldEachMessage };
    explicit TSmtpSink(const QString& folder, THolding holding = hAnswerAtOnce) : FFolder(folder)
    {
        // The script writes each message (.eml), its envelope (.json) and connections.txt into
        // this folder.
        QDir().mkpath(folder);
        // The sink gets the app's mailbox and share password, so it accepts only that login; the
        // wrong-password test depends on this.
        QStringList arguments{test::SourceDir() + QStringLiteral("/tests/exchange/menu/smtp_sink.py"), folder,
                              MakerSettings::Mailbox(), AppSettings::ShareMailboxPassword()};
        if (holding == hHoldEachMessage)
            arguments << QStringLiteral("--hold");
        FProcess.start(QString::fromLatin1(kPython), arguments);
        // The script's first stdout line is its port. If the process exits instead, readLine
        // yields nothing, toInt gives 0, and SetUp's assertion fails.
        if (FProcess.waitForStarted(30000) && WaitFor([this] { return FProcess.canReadLine() ||
                                                                      FProcess.state() == QProcess::NotRunning; }))
            Port = FProcess.readLine().trimmed().toInt();
    }
    ~TSmtpSink()
    {
        // Kills the script so no sink outlives its test, then reaps the process.
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }
    int Port = 0;
    // Waits until the sink holds the next message.
    bool WaitHeld()
    {
        // Each held message makes the script print a line "held"; any other line, or the script
        // exiting, counts as failure.
        return WaitFor([this] { return FProcess.canReadLine() || FProcess.state() == QProcess::NotRunning; }) &&
               FProcess.readLine().trimmed() == "held";
    }
    // Lets the message held longest go on.
    void Release()
    {
        // Each newline written to the script's stdin frees one held message.
        FProcess.write("\n");
        FProcess.waitForBytesWritten(10000);
    }
    QStringList Messages() const
    {
        // Sorted by name; the tests treat the last entry as the newest message.
        QStringList files = QDir(FFolder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
        for (QString& f : files)
            f = FFolder + QLatin1Char('/') + f;
        return files;
    }
    int Connections() const
    {
        QFile f(FFolder + QStringLiteral("/connections.txt"));
        // A missing file reads as 0 connections.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : 0;
    }
    QJsonObject Envelope(const QString& eml) const
    {
        // The envelope for x.eml is x.json beside it, with keys such as rcpt_tos and mail_from.
        QFile f(QString(eml).replace(QStringLiteral(".eml"), QStringLiteral(".json")));
        f.open(QIODevice::ReadOnly);
        // An unreadable or missing file gives an empty object, so checks on its keys fail instead
        // of crashing.
        return QJsonDocument::fromJson(f.readAll()).object();
    }

private:
    QString FFolder;
    QProcess FProcess;
};

// Runs read_mail.py on one message and returns its JSON summary: subject, sender, part types,
// texts and raw subject lines. If the script prints nothing within 60 s, the result is an empty
// object.
QJsonObject ReadMail(const QString& eml)
{
    QProcess p;
    p.start(QString::fromLatin1(kPython), {test::SourceDir() + QStringLiteral("/tests/exchange/menu/read_mail.py"), eml});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

class EmailShareTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        // Holding() is called from SetUp rather than a constructor, so the held subclass's
        // override picks the sink mode.
        Sink = std::make_unique<TSmtpSink>(Home.Root() + QStringLiteral("/sink"), Holding());
        // Ends the test before any send when the sink never reported a port.
        ASSERT_GT(Sink->Port, 0) << "the SMTP sink did not start";
        // Every send goes to the loopback sink unless a test overrides host or port.
        AppSettings::SetValue(QLatin1String(MakerSettings::SmtpHostKey), QStringLiteral("127.0.0.1"));
        AppSettings::SetValue(QLatin1String(MakerSettings::SmtpPortKey), Sink->Port);
    }
    // Kills the sink script at the end of every test.
    void TearDown() override { Sink.reset(); }
    virtual TSmtpSink::THolding Holding() const { return TSmtpSink::hAnswerAtOnce; }

    // Sends one invitation and waits for its last status.
    TSendEmailStatus Send(const QString& recipient, const QString& name)
    {
        // sesConnected is an intermediate status. The first status other than it marks the end,
        // finished stays true if more statuses follow, and last keeps the latest one.
        bool finished = false;
        TSendEmailStatus last = sesConnected;
        // A false return means the send was refused before starting, as for an invalid address.
        EXPECT_TRUE(SendEmailShareKey(recipient, name, QStringLiteral("P1"), [&](TSendEmailStatus s) {
            last = s;
            finished = finished || s != sesConnected;
        }));
        // Both conditions are needed, because the final status can arrive while the working flag
        // is still set, and a send started then would be refused.
        EXPECT_TRUE(WaitFor([&] { return finished && !SendEmailThreadWorking(); }));
        return last;
    }

    std::unique_ptr<TSmtpSink> Sink;
};

// With a sink that holds each message until the test releases it.
class EmailShareHeldTest : public EmailShareTest {
protected:
    void SetUp() override
    {
        // Limits of 600 s mean neither the low-speed nor the overall mail timeout can end a send
        // while the test keeps it held.
        EmailShareTest::SetUp();
        // (a held send waits on the test alone, however slow the machine)
        AppSettings::SetValue(QLatin1String(NetLimits::LowSpeedSecondsKey), 600);
        AppSettings::SetValue(QLatin1String(NetLimits::MailSecondsKey), 600);
    }
    TSmtpSink::THolding Holding() const override { return TSmtpSink::hHoldEachMessage; }
};

} // namespace

TEST(EmailAddressTest, ValidityTable)
{
    const struct {
        const char* Address;
        bool Valid;
    } cases[] = {
        {"a@bc.de", true},      {"a@b.c.de", true},  {"A+b_c-d@x-y.org", true}, {"a@b.de", false},
        {"a@bcde.f", false},    {"a.@bc.de", false}, {"a..b@bc.de", false},     {".a@bc.de", false},
        {"a@bc.de@x", false},   {"a b@bc.de", false}, {"@bc.de", false},        {"", false},
        {"abc", false},         {"a@@bc.de", false}, {"a@bc.de\r\nBcc: x@y.zz", false},
    };
    // Each failure names its address. Rejected forms include a dot at either end of the local part
    // or doubled inside it, a space, two @ signs, a one-letter top-level domain and a CRLF
    // followed by an extra header line.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidEmail(QString::fromUtf8(c.Address)), c.Valid) << c.Address;
}

TEST(EmailAddressTest, SenderNameSkipsEmptyParts)
{
    // Empty parts are skipped without leaving doubled spaces; three empty parts give an empty
    // string.
    EXPECT_EQ(JoinSenderName(QStringLiteral("Ann"), QString(), QStringLiteral("Lee")), QStringLiteral("Ann Lee"));
    EXPECT_EQ(JoinSenderName(QString(), QStringLiteral("B"), QString()), QStringLiteral("B"));
    EXPECT_EQ(JoinSenderName(QString(), QString(), QString()), QString());
}

TEST_F(EmailShareTest, InvitationFromOptionsReachesTheSink)
{
    test::TTempHome& home = Home;
    home.WriteLibrary(4);
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    // MINAME is empty, so the expected name has a single space between the first and last names.
    dm.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'Ann', MINAME = '', LASTNAME = 'Lee'"));
    const QString name = ReadSenderName(dm.UserDB());
    EXPECT_EQ(name, QStringLiteral("Ann Lee"));

    // sesDisconnected is the successful end: the message was accepted and the session closed.
    EXPECT_EQ(Send(QStringLiteral("friend@example.org"), name), sesDisconnected);
    const QStringList mails = Sink->Messages();
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject mail = ReadMail(mails[0]);
    EXPECT_EQ(mail[QStringLiteral("subject")].toString(), QStringLiteral("Ann Lee is offering to share Quillmere"));
    // The From header shows the app's mailbox under the display name "contact", not the user's
    // name; the user appears only in the subject and the body.
    EXPECT_EQ(mail[QStringLiteral("from_name")].toString(), QStringLiteral("contact"));
    EXPECT_EQ(mail[QStringLiteral("from_addr")].toString(), MakerSettings::Mailbox());
    EXPECT_TRUE(mail[QStringLiteral("reply_to")].toString().contains(MakerSettings::Mailbox()));
    const QJsonArray types = mail[QStringLiteral("types")].toArray();
    ASSERT_EQ(types.size(), 2);
    // A plain-text part followed by an HTML alternative, in that order.
    EXPECT_EQ(types[0].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(types[1].toString(), QStringLiteral("text/html"));
    EXPECT_TRUE(mail[QStringLiteral("texts")].toArray()[0].toString().startsWith(
        QStringLiteral("Ann Lee suggests you might like Quillmere... Get Quillmere free")));
    EXPECT_EQ(mail[QStringLiteral("unsubscribe_lines")].toArray().size(), 1);
    const QJsonObject envelope = Sink->Envelope(mails[0]);
    // The envelope holds only the typed recipient, so no hidden copies are sent.
    EXPECT_EQ(envelope[QStringLiteral("rcpt_tos")].toArray(), QJsonArray({QStringLiteral("friend@example.org")}));
    EXPECT_EQ(envelope[QStringLiteral("mail_from")].toString(), MakerSettings::Mailbox());
}

TEST_F(EmailShareTest, NamesAreCleanedEscapedAndEncoded)
{
    const struct {
        QString Name;
        QString Subject;
    } cases[] = {
        {QString(), QStringLiteral(" is offering to share Quillmere")},
        {QStringLiteral("Ann\r\nBcc: spy@example.org"), QStringLiteral("AnnBcc: spy@example.org is offering to share Quillmere")},
        {QStringLiteral("<b>Bo</b>"), QStringLiteral("<b>Bo</b> is offering to share Quillmere")},
        {QStringLiteral("Zoë"), QStringLiteral("Zoë is offering to share Quillmere")},
    };
    // The sink keeps messages across cases, so n is the running total and mails[n - 1] is this
    // case's message.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        EXPECT_EQ(Send(QStringLiteral("friend@example.org"), c.Name), sesDisconnected);
        const QStringList mails = Sink->Messages();
        ASSERT_EQ(mails.size(), ++n);
        const QString eml = mails[n - 1];
        const QJsonObject mail = ReadMail(eml);
        if (c.Name.isEmpty()) // the parser trims the value; the raw line keeps the leading space
            EXPECT_EQ(mail[QStringLiteral("subject_lines")].toArray()[0].toString(), QStringLiteral("Subject: ") + c.Subject);
        else
            EXPECT_EQ(mail[QStringLiteral("subject")].toString(), c.Subject);
        // A name carrying CRLF must not add a Bcc header, a second Subject line or a second
        // envelope recipient.
        EXPECT_FALSE(mail[QStringLiteral("has_bcc")].toBool());
        EXPECT_EQ(mail[QStringLiteral("subject_lines")].toArray().size(), 1);
        EXPECT_EQ(Sink->Envelope(eml)[QStringLiteral("rcpt_tos")].toArray().size(), 1);
        const QString html = mail[QStringLiteral("texts")].toArray()[1].toString();
        // The tag stays literal in the subject but must be escaped in the HTML body.
        if (c.Name.contains(QLatin1Char('<'))) {
            EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;Bo&lt;/b&gt; suggests")));
            EXPECT_FALSE(html.contains(QStringLiteral("<b>Bo")));
        }
        if (c.Name == QStringLiteral("Zoë")) {
            EXPECT_TRUE(html.contains(QStringLiteral("Zoë suggests you might like Quillmere...")));
        }
    }
}

// One send at a time: a send started while another is under way (the
// first held by the sink with its message unanswered) ends at once, without
// a connection and without a status; one started after the first has ended
// sends its own.
TEST_F(EmailShareHeldTest, TwoSendsAtOnceSendOneMessage)
{
    // One message is built once and reused for all three sends.
    const TEmailMessage m = BuildShareMessage(QStringLiteral("friend@example.org"), QStringLiteral("Ann"));
    QList<TSendEmailStatus> firstStatuses, secondStatuses;
    QPointer<TSendEmailThread> first = SendEmailOnThread(m, [&](TSendEmailStatus s) { firstStatuses << s; });
    // The first send is now blocked, waiting for the reply to its message data.
    ASSERT_TRUE(Sink->WaitHeld());
    EXPECT_TRUE(SendEmailThreadWorking());

    QPointer<TSendEmailThread> second = SendEmailOnThread(m, [&](TSendEmailStatus s) { secondStatuses << s; });
    // The refused second thread ends and is deleted; its QPointer going null shows this.
    ASSERT_TRUE(WaitFor([&] { return second.isNull(); }));
    EXPECT_FALSE(first.isNull());
    EXPECT_TRUE(SendEmailThreadWorking());
    // Still one connection, so the second send never connected to the server.
    EXPECT_EQ(Sink->Connections(), 1);
    EXPECT_TRUE(Sink->Messages().isEmpty());

    Sink->Release();
    ASSERT_TRUE(WaitFor([&] { return first.isNull(); }));
    EXPECT_FALSE(SendEmailThreadWorking());
    EXPECT_EQ(Sink->Messages().size(), 1);
    // The full status sequence of the first send; the refused second send reports none.
    EXPECT_EQ(firstStatuses, (QList<TSendEmailStatus>{sesConnected, sesDisconnected}));
    EXPECT_TRUE(secondStatuses.isEmpty());

    // the first has ended: the next one sends
    QPointer<TSendEmailThread> third = SendEmailOnThread(m);
    ASSERT_TRUE(Sink->WaitHeld());
    Sink->Release();
    ASSERT_TRUE(WaitFor([&] { return third.isNull(); }));
    EXPECT_EQ(Sink->Messages().size(), 2);
    // A second connection and a second message, so the one-at-a-time flag was released.
    EXPECT_EQ(Sink->Connections(), 2);
}

// A mail server that accepts and never greets, one that greets a byte a
// second, one that resets: each send ends with sesError within the mail
// limits, frees the one-at-a-time flag, and the next invitation reaches the
// real sink.
TEST_F(EmailShareTest, MisbehavingServersEndTheSendWithinItsLimits)
{
    // Limits of 1 s to connect, 1 s of low speed and 3 s overall keep each failing case short.
    AppSettings::SetValue(QLatin1String(NetLimits::ConnectSecondsKey), 1);
    AppSettings::SetValue(QLatin1String(NetLimits::LowSpeedSecondsKey), 1);
    AppSettings::SetValue(QLatin1String(NetLimits::MailSecondsKey), 3);
    using TServer = test::TMisbehavingServer;
    for (TServer::TBehaviour behaviour : {TServer::bSilent, TServer::bTrickle, TServer::bReset}) {
        TServer server(behaviour, "220 mail.example.org ESMTP ready\r\n", false);
        ASSERT_TRUE(server.IsRunning());
        AppSettings::SetValue(QLatin1String(MakerSettings::SmtpPortKey), server.Port());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(Send(QStringLiteral("friend@example.org"), QStringLiteral("Ann")), sesError) << int(behaviour);
        EXPECT_LT(clock.elapsed(), 3000 + 5000) << int(behaviour); // the overall limit, and some slack
        EXPECT_FALSE(SendEmailThreadWorking());
        // One connection each, so a failed send is not retried.
        EXPECT_EQ(server.Connections(), 1) << int(behaviour);
    }
    // Back to the real sink, to show that a failed send leaves nothing blocking the next one.
    AppSettings::SetValue(QLatin1String(MakerSettings::SmtpPortKey), Sink->Port);
    EXPECT_EQ(Send(QStringLiteral("friend@example.org"), QStringLiteral("Ann")), sesDisconnected);
    EXPECT_EQ(Sink->Messages().size(), 1);
}

TEST_F(EmailShareTest, RefusedRecipientAndInvalidAddress)
{
    // The sink refuses this recipient, which gives sesNoRecipient and stores nothing.
    EXPECT_EQ(Send(QStringLiteral("refused@example.org"), QStringLiteral("Ann")), sesNoRecipient);
    EXPECT_TRUE(Sink->Messages().isEmpty());
    const int connections = Sink->Connections();
    EXPECT_EQ(connections, 1);
    // This address is invalid per the table, so the call returns false without starting a thread
    // or opening a connection.
    EXPECT_FALSE(SendEmailShareKey(QStringLiteral("a@b.de"), QStringLiteral("Ann"), QString()));
    EXPECT_FALSE(SendEmailThreadWorking());
    EXPECT_EQ(Sink->Connections(), connections);
}

// The mail server's host is a host: one that holds a user part, a port or a
// path is not put into an address at all (libcurl would read
// "127.0.0.1:PORT@HOST" as a user at HOST, and send the password without
// TLS there). A loopback name in any letter case reaches the sink.
TEST_F(EmailShareTest, TheMailHostIsAHostAndNothingMore)
{
    const QString port = QString::number(Sink->Port);
    // Each host carries a user part, a port or a path and must be rejected before any connection.
    for (const QString& host : {QStringLiteral("127.0.0.1:%1@0.0.0.0").arg(port), QStringLiteral("localhost@0.0.0.0"),
                                QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("127.0.0.1/x"),
                                QStringLiteral("127.0.0.1#x")}) {
        AppSettings::SetValue(QLatin1String(MakerSettings::SmtpHostKey), host);
        EXPECT_EQ(Send(QStringLiteral("friend@example.org"), QStringLiteral("Ann")), sesError) << host.toStdString();
        EXPECT_EQ(Sink->Connections(), 0) << host.toStdString();
    }
    // A host name in mixed case still reaches the sink.
    AppSettings::SetValue(QLatin1String(MakerSettings::SmtpHostKey), QStringLiteral("LocalHost"));
    EXPECT_EQ(Send(QStringLiteral("friend@example.org"), QStringLiteral("Ann")), sesDisconnected);
    EXPECT_EQ(Sink->Messages().size(), 1);
}

TEST_F(EmailShareTest, WrongPasswordIsAnErrorAndNeverLogged)
{
    AppSettings::SetValue(QLatin1String(AppSettings::ShareMailboxPasswordKey), QStringLiteral("Wrong-Secret-42"));
    EXPECT_EQ(Send(QStringLiteral("friend@example.org"), QStringLiteral("Ann")), sesError);
    EXPECT_TRUE(Sink->Messages().isEmpty());
    // Scans every .txt file under the documents folder, subfolders included, for the wrong
    // password.
    QDirIterator it(Home.Documents(), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        EXPECT_FALSE(f.readAll().contains("Wrong-Secret-42"));
    }
}

TEST(SendEmailThreadTest, HeaderTextHelpers)
{
    // CR, LF, tab, the Unicode line separator and DEL are all dropped, leaving only the letters.
    EXPECT_EQ(StripControlChars(QStringLiteral("a\r\nb\tc\u2028d\x7f")), QStringLiteral("abcd"));
    EXPECT_EQ(EncodeHeaderText(QStringLiteral("plain")), QByteArray("plain"));
    // Non-ASCII text goes out as a base64 encoded word in UTF-8; plain ASCII comes back unchanged.
    EXPECT_TRUE(EncodeHeaderText(QStringLiteral("Zoë")).startsWith("=?UTF-8?B?"));
}

TEST_F(EmailShareTest, DialogChecksLowersAndThanks)
{
    // With a manual clock, the close timer fires only when Advance is called.
    TManualUiClock clock;
    SetUiClock(&clock);
    QStringList sent;
    // Replaces real sending with a recorder that reports success; it is static, so it is reset at
    // the end of the test.
    TEmailShareForm::SetSender([&](const QString& r, const QString&, const QString&) {
        sent << r;
        return true;
    });
    {
        auto* form = new TEmailShareForm();
        form->show();
        for (const QChar c : QStringLiteral("John@Example.com"))
            form->NameEdit()->insert(QString(c)); // typed one key at a time
        // Typed key by key, only the leading capital ends up lowered.
        EXPECT_EQ(form->NameEdit()->text(), QStringLiteral("john@Example.com"));
        EXPECT_FALSE(form->SelfieRectangle()->isVisibleTo(form));
        form->NameEdit()->setText(QStringLiteral("a@b.de"));
        // An invalid address shows the hint, sends nothing and starts no close timer.
        form->SaveBtnClick();
        EXPECT_TRUE(form->IsBaseHintVisible());
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_FALSE(form->IsCloseTimerActive());
        form->NameEdit()->clear();
        // An empty field also sends nothing.
        form->SaveBtnClick();
        EXPECT_TRUE(sent.isEmpty());
        form->NameEdit()->setText(QStringLiteral("friend@example.org"));
        test::SaveScreenshot(form, QStringLiteral("email_share_form"));
        form->SaveBtnClick();
        EXPECT_EQ(sent, QStringList{QStringLiteral("friend@example.org")});
        // A successful send shows the thanks view and starts the close timer.
        EXPECT_TRUE(form->IsCloseTimerActive());
        test::SaveScreenshot(form, QStringLiteral("email_share_form_thanks"));
        QPointer<TEmailShareForm> guard = form;
        // 2000 ms of manual time fires the close timer, which ends the dialog with result 1.
        clock.Advance(2000);
        EXPECT_EQ(form->result(), 1);
        delete form;
    }
    // Restores the real sender and clock so later tests are not affected.
    TEmailShareForm::SetSender({});
    SetUiClock(nullptr);
}
