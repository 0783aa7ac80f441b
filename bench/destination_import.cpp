// Importing a destination archive of 5,000 destinations into a vault of
// 10,000 (half of them merged by identity, half inserted after a look-up by
// identity and by name), beside reading and parsing the same 5,000 entries
// alone. The import's look-ups must not search the list per entry, so the
// import should stay within a small multiple of the reading.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "core/zip/Zip.h"
#include "exchange/destinations/DestinationImport.h"
#include "records/destfile/BoundedBuffer.h"
#include "records/destfile/DestinationFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qm;

namespace {

constexpr int kVault = 10000;
constexpr int kArchive = 5000;

QString Script(const QString& unickID, int group, int pos, int i)
{
    TScriptParser parser;
    TServiceInfo* service = parser.ServiceInfo();
    if (!unickID.isEmpty())
        service->SetUnickID(unickID);
    if (group >= 0) {
        service->SetGroupID(QString::number(group));
        service->SetPos(QString::number(pos));
    }
    service->SetEmail(QStringLiteral("person%1@example.org").arg(i));
    auto url = parser.GetOperationTemplateByName(QStringLiteral("WEBURL"));
    url->SetValue(QStringLiteral("https://site%1.example.org/login").arg(i));
    parser.OperationList().push_back(std::move(url));
    parser.CreateSampleScript();
    parser.OperationList()[2]->SetValue(QStringLiteral("user%1").arg(i));
    parser.OperationList()[4]->SetValue(QStringLiteral("pass word %1").arg(i));
    return parser.GetOperationsText();
}

class TNoWindows final : public IDestinationImportUi {
public:
    void SetProgress(const QString&, int) override {}
    void CloseProgress() override {}
    void ProcessEvents() override {}
    void ShowMessage(const QString&) override {}
    bool ConfirmAddressChange(const QString&) override { return true; }
};

// The vault file and the archive, made once for all runs.
class TFiles {
public:
    TFiles()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path());
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        Vault = FDir.path() + QStringLiteral("/vault.s3db");
        Archive = FDir.path() + QStringLiteral("/import.qmb");
        {
            TSqliteConnection db;
            db.Open(Vault);
            UserSchema::CreateCurrent(db);
            TSqliteTransaction tx(db);
            auto st = db.Prepare(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, COMMANDTEXT, COMMANDTEXT2, "
                                                "CT2ENCRYPTED, UNICKID, LASTUPDATED) VALUES (:NAME, :GROUPID, :POS, "
                                                ":CT, :CT2, 1, :U, 45000.5)"));
            for (int i = 0; i < kVault; ++i) {
                const QString unickID = QStringLiteral("VAULT%1").arg(i);
                const TStoredScript stored = EncryptStoredScript(Script(unickID, i % 10, i / 10 + 1, i));
                st.Reset();
                st.BindText(QStringLiteral("NAME"), QStringLiteral("Destination %1").arg(i))
                    .BindInt(QStringLiteral("GROUPID"), i % 10)
                    .BindInt(QStringLiteral("POS"), i / 10 + 1)
                    .BindText(QStringLiteral("CT"), stored.CommandText)
                    .BindText(QStringLiteral("CT2"), stored.CommandText2)
                    .BindText(QStringLiteral("U"), unickID);
                st.Execute();
            }
            tx.Commit();
        }
        TZip zip = TZip::CreateZipper();
        zip.Open(Archive, AppSettings::DestinationArchivePassword());
        for (int i = 0; i < kArchive; ++i) {
            const bool merge = i % 2 == 0;
            const int v = i * 2; // every even one names a vault destination
            const QString name = merge ? QStringLiteral("Destination %1").arg(v) : QStringLiteral("New %1").arg(i);
            const QString script = merge ? Script(QStringLiteral("VAULT%1").arg(v), v % 10, v / 10 + 1, v)
                                         : Script(QStringLiteral("NEW%1").arg(i), -1, 0, i);
            zip.AddStream(QStringLiteral("entry%1.qid").arg(i), EncodeDestinationFile(name, script));
        }
        zip.Close();
    }
    QString Vault;
    QString Archive;
    QString Work() const { return FDir.path() + QStringLiteral("/work.s3db"); }

private:
    QTemporaryDir FDir;
};

TFiles& Files()
{
    static TFiles files;
    return files;
}

void BM_ReadAndParseArchive(benchmark::State& state)
{
    for (auto _ : state) {
        TZip zip = TZip::CreateUnzipper();
        zip.Open(Files().Archive, AppSettings::DestinationArchivePassword());
        int parsed = 0;
        for (const QString& name : zip.FileList()) {
            QByteArray data;
            TDestinationFileContent content;
            if (!ReadZipEntry(zip, name, MaxDestinationFileBytes, data) || !DecodeDestinationFile(data, content))
                continue;
            TScriptParser parser;
            parser.ParseOperationsText(content.Script);
            parsed += parser.IsEmptyScript() ? 0 : 1;
        }
        zip.Close();
        if (parsed != kArchive)
            state.SkipWithError("an entry did not read back");
    }
    state.SetItemsProcessed(state.iterations() * kArchive);
}
BENCHMARK(BM_ReadAndParseArchive)->Unit(benchmark::kMillisecond);

void BM_ImportArchiveIntoVault(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(Files().Work());
        QFile::copy(Files().Vault, Files().Work());
        TSqliteConnection db;
        db.Open(Files().Work(), TSqliteConnection::TOpenMode::ReadWrite);
        TNoWindows ui;
        TDestinationImport import(ui, db);
        state.ResumeTiming();
        const bool ok = import.ImportPathFile(Files().Archive);
        state.PauseTiming();
        if (!ok || import.ImportedCount() != kArchive)
            state.SkipWithError("the archive did not import whole");
        const int rows = db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
        if (rows != kVault + kArchive / 2)
            state.SkipWithError("unexpected number of destinations");
        db.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kArchive);
}
BENCHMARK(BM_ImportArchiveIntoVault)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
