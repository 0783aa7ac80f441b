/*
 * Test helpers for sync: they build destination scripts and picture bytes, and a fixture gives
 * each test a temporary home with a written library, a started data module, captured messages and
 * a vault with no records. Parts are SQLite files made in the import folder with the current sync
 * layout, and destination rows go into a part or the vault through one shared insert. Message
 * sinks are installed in SetUp after creation and removed first in TearDown, so captured text
 * comes only from the test body. Reads against the vault go through Rows, Value and Dump.
 */
#pragma once
#include "QtText.h"
#include "SqlRows.h"
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/files/DataFolders.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "core/sync/SyncPartSchema.h"
#include "core/ui/ScreenRoutines.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace qm::test {

// 16 March 2023, noon: the moment the tests' parts are written.
inline constexpr double kNoon = 45001.5;

// A destination script with its row identity in the service block.
inline QString Script(const QString& unickId, bool isDefault = false, const QString& url = QStringLiteral("https://a.example"))
{
    TScriptParser parser;
    parser.ServiceInfo()->SetUnickID(unickId);
    parser.ServiceInfo()->SetIsDefault(isDefault);
    // The step is looked up by name, given the address, then moved into the operation list, so the
    // returned text holds the given identity, default flag and one WEBURL step.
    auto step = parser.GetOperationTemplateByName(QStringLiteral("WEBURL"));
    step->SetValue(url);
    parser.OperationList().push_back(std::move(step));
    return parser.GetOperationsText();
}

// Fills an image of the given size with one colour and encodes it, in memory, in the named format.
inline QByteArray Picture(const char* format, QRgb color, QSize size = QSize(24, 24))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A running data module over a fresh vault, with the messages it would show
// caught.
class SyncFixture : public TTempHomeTest {
protected:
    void SetUp() override
    {
        // The library is written before creation so start-up finds it; the sinks come after, so
        // start-up messages are not caught.
        Home.WriteLibrary(4);
        ASSERT_TRUE(DM.DataModuleCreate());
        SetErrorMessageSink([this](const QString& text) { Errors << text; });
        SetPlainMessageSink([this](const QString& text) { Messages << text; });
        // Each test starts with no destination rows and with fixed LASTEXPORT and LASTUPDATED
        // marks that its expectations can compare against.
        User().Exec(QStringLiteral("DELETE FROM RECORDS"));
        User().Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 45000, LASTUPDATED = 44000"));
    }
    void TearDown() override
    {
        // Sinks go first, because their lambdas capture this and write into Errors and Messages.
        SetErrorMessageSink({});
        SetPlainMessageSink({});
        Model::FreeLibraryManager();
        DM.BeforeExit();
    }

    TSqliteConnection& User() { return DM.UserDB(); }

    QString ImportFolder() const
    {
        // Made on every call, since a part is written there; OutgoingFolder below is not created.
        const QString folder = AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncPartsImport));
        QDir().mkpath(folder);
        return folder;
    }
    QString OutgoingFolder() const { return AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncParts)); }

    // An empty part of the current layout in the import folder.
    QString NewPart(const QString& name = QStringLiteral("230316120000.s3db")) const
    {
        const QString path = ImportFolder() + QLatin1Char('/') + name;
        TSqliteConnection part;
        part.Open(path);
        // UpdateSyncDB gives the empty file the current part layout; journal_mode=DELETE leaves
        // the part as one file on disk.
        UpdateSyncDB(part);
        part.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        return path;
    }
    static void ExecIn(const QString& path, const QString& sql, const QVariantMap& params = {})
    {
        // A fresh connection per call, so a test can change a part between steps without holding
        // it open.
        TSqliteConnection db;
        db.Open(path);
        db.Exec(sql, params);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }

    // A destination row in a part or a vault.
    static void PutDestination(TSqliteConnection& db, const QString& unickId, const QString& name,
                               const QVariant& lastUpdated, const QVariant& dateCreated = 44000.25, int isDefault = 0,
                               const QString& script = {})
    {
        // With no script given, the command text is built from the row's own identity, so row and
        // script agree; it is stored encrypted in both command text columns with CT2ENCRYPTED set,
        // and every other column is fixed.
        const TStoredScript stored = EncryptStoredScript(script.isEmpty() ? Script(unickId) : script);
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, "
                               "EXPIREDATA, ISDELETED, ISDEFAULT, POS, GROUPID, UNICKID, LASTUPDATED, DATEOPENED, "
                               "ISMANUAL) VALUES (:NAME, 'note', :CT, :CT, 1, :DC, 45100.123456789, 0, :DEF, 12, 3, "
                               ":U, :LU, 44999.5, 0)"),
                {{QStringLiteral("NAME"), name},
                 {QStringLiteral("CT"), stored.CommandText},
                 {QStringLiteral("DC"), dateCreated},
                 {QStringLiteral("DEF"), isDefault},
                 {QStringLiteral("U"), unickId},
                 {QStringLiteral("LU"), lastUpdated}});
    }
    void PutDestinationIn(const QString& path, const QString& unickId, const QString& name, const QVariant& lastUpdated,
                          const QVariant& dateCreated = 44000.25, int isDefault = 0, const QString& script = {})
    {
        TSqliteConnection db;
        db.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
        PutDestination(db, unickId, name, lastUpdated, dateCreated, isDefault, script);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }

    // The vault as the stock sqlite3 tool dumps it.
    QString Dump() const
    {
        QProcess p;
        // Runs the sqlite3 command-line tool on the vault file; waits up to a minute and returns
        // whatever output was read, empty if the tool did not run.
        p.start(QStringLiteral("sqlite3"), {AppPaths::UserDatabasePath(), QStringLiteral(".dump")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QStringList Rows(const QString& sql) { return test::Rows(User(), sql); }
    QVariant Value(const QString& sql) { return User().QueryValue(sql); }

    TMainDM DM;
    QStringList Errors;
    QStringList Messages;
};

} // namespace qm::test
