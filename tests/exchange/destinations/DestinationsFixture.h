/*
 * Helpers for destination-record tests. TScriptSpec and MakeScript build script text through
 * TScriptParser. DestinationsFixture starts a TMainDM over a fresh temporary home with RECORDS
 * emptied, collects messages instead of showing them, and stores scripts encrypted with
 * AddDestination; ScriptOf and ValueOf decrypt and parse them back. WriteArchive, Qid and RunTool
 * produce password-protected archives, destination-file bytes and the output of external programs.
 */
#pragma once
#include "QtText.h"
#include "SqlRows.h"
#include "TempHome.h"
#include "core/AppSettings.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "core/ui/ScreenRoutines.h"
#include "core/zip/Zip.h"
#include "records/destfile/DestinationFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace qm::test {

// What a destination script holds, for building one.
struct TScriptSpec {
    QString UnickID{};
    QString Group{}; // empty: no group or position
    QString Pos{};
    // A null value, the default, leaves its operation out; an empty but non-null QString still
    // adds it with an empty value.
    QString Url{};
    QString UrlMobi{};
    QString User{};
    QString Password{};
    QString Email{};
    QString Tel{};
    QString Custom{};
    QString FirstName{};
    // Only true changes the service info; false leaves the parser's default.
    bool IsDefault = false;
};

// Service fields are set only when non-empty. Operations are appended in a fixed order, WEBURL
// through SENDTEXT, and the parser then writes the whole text.
inline QString MakeScript(const TScriptSpec& s)
{
    TScriptParser parser;
    TServiceInfo* service = parser.GetServiceInfo();
    if (!s.UnickID.isEmpty())
        service->SetUnickID(s.UnickID);
    if (!s.Group.isEmpty())
        service->SetGroupID(s.Group);
    if (!s.Pos.isEmpty())
        service->SetPos(s.Pos);
    if (!s.FirstName.isEmpty())
        service->SetFirstName(s.FirstName);
    if (s.IsDefault)
        service->SetIsDefault(true);
    const auto add = [&parser](const char* word, const QString& value) {
        // Tested with isNull, not isEmpty, which allows an operation whose value is empty.
        if (value.isNull())
            return;
        // Each operation starts from the parser's template for that word; ownership moves into the
        // operation list.
        auto op = parser.GetOperationTemplateByName(QString::fromLatin1(word));
        op->SetValue(value);
        parser.OperationList().push_back(std::move(op));
    };
    add("WEBURL", s.Url);
    add("WEBURLMOBI", s.UrlMobi);
    add("USERNAME", s.User);
    add("PASSWORD", s.Password);
    add("EMAILNAME", s.Email);
    add("TELPHONE", s.Tel);
    add("SENDTEXT", s.Custom);
    return parser.GetOperationsText();
}

// A running data module over a fresh vault without destinations; messages
// are collected instead of shown.
class DestinationsFixture : public TTempHomeTest {
protected:
    void SetUp() override
    {
        // The sinks are set before the data module is created, so messages raised during creation
        // are kept and printed if creation fails.
        SetErrorMessageSink([this](const QString& m) { Messages << m; });
        SetPlainMessageSink([this](const QString& m) { Messages << m; });
        Home.WriteLibrary();
        DM = std::make_unique<TMainDM>();
        ASSERT_TRUE(DM->DataModuleCreate()) << Messages.join(QLatin1Char('\n')).toStdString();
        // Emptying RECORDS gives a vault with no destinations, whatever the library held.
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
    }
    void TearDown() override
    {
        // The module is freed before the sinks are cleared, so messages raised while it shuts down
        // still land in Messages.
        DM.reset();
        SetPlainMessageSink({});
        SetErrorMessageSink({});
    }
    TSqliteConnection& Db() { return DM->UserDB(); }
    QString P(const QString& name) const { return Home.Root() + QLatin1Char('/') + name; }

    int AddDestination(const QString& name, int group, int pos, const QString& script, const QString& unickID,
                       const QString& comment = QString())
    {
        // The script is split into two encrypted columns. CT2ENCRYPTED is set to 1 and LASTUPDATED
        // to a fixed day number, so rows are repeatable.
        const TStoredScript stored = EncryptStoredScript(script);
        Db().Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, COMMENT, COMMANDTEXT, COMMANDTEXT2, "
                                 "CT2ENCRYPTED, UNICKID, LASTUPDATED, ISDEFAULT) VALUES (:NAME, :GROUPID, :POS, "
                                 ":COMMENT, :CT, :CT2, 1, :U, 45000.5, 0)"),
                  {{QStringLiteral("NAME"), name},
                   {QStringLiteral("GROUPID"), group},
                   {QStringLiteral("POS"), pos},
                   {QStringLiteral("COMMENT"), comment},
                   {QStringLiteral("CT"), stored.CommandText},
                   {QStringLiteral("CT2"), stored.CommandText2},
                   {QStringLiteral("U"), unickID}});
        // The ID SQLite gave the inserted row.
        return int(Db().LastInsertRowId());
    }

    // The clear script of a row.
    QString ScriptOf(int id)
    {
        auto st = Db().Prepare(QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
        st.BindInt(QStringLiteral("ID"), id);
        // With no row for the ID, this gives an empty string; the third column tells
        // DecryptStoredScript how the second was stored.
        return st.Next() ? DecryptStoredScript(st.Text(0), st.Text(1), int(st.Int(2))) : QString();
    }
    QString ValueOf(int id, const QString& word)
    {
        TScriptParser parser;
        parser.ParseOperationsText(ScriptOf(id));
        TOperation* op = parser.GetFirstOperationByName(word, true);
        return op ? op->GetValue() : QStringLiteral("<none>");
    }

    // Writes an archive of entries (name, bytes) under the password.
    static void WriteArchive(const QString& path, const QList<std::pair<QString, QByteArray>>& entries,
                             const QString& password = AppSettings::DestinationArchivePassword())
    {
        TZip zip = TZip::CreateZipper();
        // A failed ASSERT here leaves only this helper; the calling test goes on unless it checks
        // for a fatal failure.
        ASSERT_TRUE(zip.Open(path, password));
        for (const auto& [name, data] : entries)
            ASSERT_TRUE(zip.AddStream(name, data));
        ASSERT_TRUE(zip.Close());
    }
    static QByteArray Qid(const QString& name, const TScriptSpec& spec)
    {
        // The name and the script built from the spec, encoded as a destination file's bytes.
        return EncodeDestinationFile(name, MakeScript(spec));
    }

    std::unique_ptr<TMainDM> DM;
    QStringList Messages;
};

// Runs a stock tool; gives its standard output (stderr when stdout is empty
// and asked for).
inline QByteArray RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr,
                          const QByteArray& input = QByteArray())
{
    QProcess p;
    p.start(program, args);
    // Input is written only when given; the write channel is closed in every case.
    if (!input.isEmpty())
        p.write(input);
    // Closing stdin lets a tool that reads its input to the end finish.
    p.closeWriteChannel();
    // Waits at most 60 s; the exit code is then read whether or not the process ended.
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    // Both streams are returned, stdout followed by stderr.
    return p.readAllStandardOutput() + p.readAllStandardError();
}

} // namespace qm::test
