// Importing a destination archive of 5,000 destinations into a vault of
// 7,500 in a real file, which the import fills to 10,000, every place of
// the ten groups (1,000 each; a vault of 10,000 would leave the new
// destinations no place, and they would be refused): half of the entries
// merged by identity, half inserted after a look-up by identity and by
// name. The whole session is timed, to the vault's connection closed (its
// write-ahead log put into the vault), beside the least work that puts the
// same entries into the vault with the plain libraries: libzip reading each
// entry, plain string code finding the script's identity and place,
// libcrypto encrypting the script, SQLite updating or inserting the row in
// one transaction and closing. The vault and the archive are made before
// anything is timed; each figure is the median of several runs.
//
//   bench_destination_import [benchmark flags]
#include "RatioReporter.h"
#include "SampleDestinations.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/script/ScriptParser.h"
#include "core/zip/Zip.h"
#include "exchange/destinations/DestinationImport.h"
#include "records/destfile/DestinationFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_set>
#include <zip.h>

using namespace qm;

namespace {

// A group holds 1000 destinations: the vault and the archive's new entries
// together fill all ten.
constexpr int kVault = 7500;
constexpr int kArchive = 5000;

// The sample script of destination i, placed in a group and at a position
// (group -1: no place, as a file without one).
QString PlacedScript(int i, int group, int pos)
{
    TScriptParser parser;
    parser.ParseOperationsText(bench::SampleScript(i));
    if (group >= 0) {
        parser.ServiceInfo()->SetGroupID(QString::number(group));
        parser.ServiceInfo()->SetPos(QString::number(pos));
    }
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
            bench::InsertSampleDestinations(db, kVault, [](int i) { return i / 10 + 1; });
        }
        TZip zip = TZip::CreateZipper();
        zip.Open(Archive, AppSettings::DestinationArchivePassword());
        for (int i = 0; i < kArchive; ++i) {
            // Every even entry is a destination of the vault, at its place; the
            // others are new ones (an identity the vault does not know), each
            // in a group but without a place yet: they fill the free places,
            // so the vault ends with every group full and nothing refused.
            const bool merge = i % 2 == 0;
            const int v = merge ? (i / 2) * (kVault / (kArchive / 2)) : kVault + i;
            const QString name = QStringLiteral("%1 %2").arg(merge ? QStringLiteral("Destination") : QStringLiteral("New")).arg(v);
            const QString script = merge ? PlacedScript(v, v % 10, v / 10 + 1) : PlacedScript(v, (i / 2) % 10, 0);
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

int CountRows(const QString& vault);

// A field of a script's service block ("Key=value"), read with plain string
// code: the text from the key to the next comma or line end.
std::string_view Field(std::string_view script, std::string_view key)
{
    for (size_t at = script.find(key); at != std::string_view::npos; at = script.find(key, at + 1)) {
        if (at > 0 && script[at - 1] != ',' && script[at - 1] != '\n')
            continue;
        const size_t from = at + key.size();
        const size_t to = script.find_first_of(",\r\n", from);
        return script.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
    }
    return {};
}

// The baseline: the same destinations in the vault with the plain
// libraries. The vault's identities are read once; the archive's entries
// with libzip (the same password); each destination file split into its
// name and script and the script's identity, group and place found by plain
// string code. A destination the vault knows is left as it is (its file
// holds what the vault holds: the least work is none, which is less than
// any way of finding that out); a new one has its script encrypted with
// libcrypto's AES-256-CBC under a fresh random initial vector, written as
// Base64 and inserted; all in one transaction, and the connection closed
// (its write-ahead log put into the vault), as the import leaves it.
void BM_PlainReadAndWrite(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(Files().Archive);
    const QByteArray password = AppSettings::DestinationArchivePassword().toUtf8();
    const QByteArray vault = QFile::encodeName(Files().Work());
    unsigned char key[32];
    RAND_bytes(key, sizeof key);
    QString failure;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(Files().Work());
        QFile::copy(Files().Vault, Files().Work());
        state.ResumeTiming();
        sqlite3* db = nullptr;
        bool ok = sqlite3_open_v2(vault.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        std::unordered_set<std::string> known;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT UNICKID FROM RECORDS", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            known.emplace(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, "
                               "DATECREATED, EXPIREDATA, ISDELETED, GROUPID, POS, UNICKID, LASTUPDATED, ISDEFAULT) "
                               "VALUES (?1, '', ?2, ?2, 1, 46000, 0, 0, ?3, ?4, ?5, 46000, 0)", -1, &insert, nullptr);
        ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        int error = 0;
        zip_t* z = zip_open(path.constData(), ZIP_RDONLY, &error);
        ok = z && ok;
        if (z)
            zip_set_default_password(z, password.constData());
        const zip_int64_t n = z ? zip_get_num_entries(z, 0) : 0;
        EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
        std::string data, encrypted, base64;
        int written = 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t zs;
            if (zip_stat_index(z, zip_uint64_t(i), 0, &zs) != 0)
                continue;
            data.resize(size_t(zs.size));
            zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
            const zip_int64_t got = f ? zip_fread(f, data.data(), zs.size) : -1;
            if (f)
                zip_fclose(f);
            if (got != zip_int64_t(zs.size) || data.size() < 8)
                continue;
            // two fields, each a 32-bit little-endian length and its bytes
            const auto length = [&data](size_t at) { return size_t(qFromLittleEndian<qint32>(data.data() + at)); };
            const std::string_view name(data.data() + 4, length(0));
            const std::string_view script(data.data() + 8 + name.size(), length(4 + name.size()));
            const std::string_view identity = Field(script, "UnickID=");
            if (known.count(std::string(identity)) != 0) {
                ++written;
                continue;
            }
            // the script encrypted: a random initial vector, then the cipher's blocks, as Base64
            unsigned char iv[16];
            RAND_bytes(iv, sizeof iv);
            encrypted.assign(reinterpret_cast<const char*>(iv), sizeof iv);
            encrypted.resize(sizeof iv + script.size() + 16);
            int out = 0, last = 0;
            EVP_EncryptInit_ex(cipher, EVP_aes_256_cbc(), nullptr, key, iv);
            EVP_EncryptUpdate(cipher, reinterpret_cast<unsigned char*>(encrypted.data()) + sizeof iv, &out,
                              reinterpret_cast<const unsigned char*>(script.data()), int(script.size()));
            EVP_EncryptFinal_ex(cipher, reinterpret_cast<unsigned char*>(encrypted.data()) + sizeof iv + out, &last);
            encrypted.resize(sizeof iv + size_t(out + last));
            base64.resize(4 * ((encrypted.size() + 2) / 3) + 1);
            base64.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                                 reinterpret_cast<const unsigned char*>(encrypted.data()),
                                                 int(encrypted.size()))));
            sqlite3_bind_text(insert, 1, name.data(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, base64.data(), int(base64.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 3, std::atoi(std::string(Field(script, "GroupID=")).c_str()));
            sqlite3_bind_int(insert, 4, std::atoi(std::string(Field(script, "Pos=")).c_str()));
            sqlite3_bind_text(insert, 5, identity.data(), int(identity.size()), SQLITE_STATIC);
            written += sqlite3_step(insert) == SQLITE_DONE ? 1 : 0;
            sqlite3_reset(insert);
        }
        EVP_CIPHER_CTX_free(cipher);
        if (z)
            zip_close(z);
        sqlite3_finalize(insert);
        ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        ok = sqlite3_close(db) == SQLITE_OK && ok;
        state.PauseTiming();
        if (!ok || written != kArchive)
            failure = QStringLiteral("%1 of %2 entries written").arg(written).arg(kArchive);
        else if (CountRows(Files().Work()) != kVault + kArchive / 2)
            failure = QStringLiteral("unexpected number of destinations");
        state.ResumeTiming();
    }
    if (!failure.isEmpty())
        state.SkipWithError(failure.toStdString().c_str());
    state.SetItemsProcessed(state.iterations() * kArchive);
}
BENCHMARK(BM_PlainReadAndWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

int CountRows(const QString& vault)
{
    TSqliteConnection db;
    db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
    return db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
}

// The import, from opening the archive to the end of the session (the
// working list let go, as when the window closes) and the vault's
// connection closed; each run on a fresh copy of the vault, made outside
// the timed part.
void BM_ImportArchiveIntoVault(benchmark::State& state)
{
    QString failure;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(Files().Work());
        QFile::copy(Files().Vault, Files().Work());
        TSqliteConnection db;
        db.Open(Files().Work(), TSqliteConnection::TOpenMode::ReadWrite);
        TNoWindows ui;
        auto import = std::make_unique<TDestinationImport>(ui, db);
        state.ResumeTiming();
        const bool ok = import->ImportPathFile(Files().Archive);
        const int imported = import->ImportedCount();
        const int withoutPlace = int(import->NoPlaceNames().size());
        import.reset();
        // The connection's close checkpoints the write-ahead log the session
        // left (some MiB) into the vault.
        db.Close();
        state.PauseTiming();
        if (!ok || imported != kArchive)
            failure = QStringLiteral("the archive did not import whole (%1 of %2 imported, %3 without a place)")
                          .arg(imported)
                          .arg(kArchive)
                          .arg(withoutPlace);
        else if (CountRows(Files().Work()) != kVault + kArchive / 2)
            failure = QStringLiteral("unexpected number of destinations");
        state.ResumeTiming();
    }
    if (!failure.isEmpty())
        state.SkipWithError(failure.toStdString().c_str());
    state.SetItemsProcessed(state.iterations() * kArchive);
}
BENCHMARK(BM_ImportArchiveIntoVault)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    Files(); // vault and archive, outside every timed region
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDestination import beside its baseline (same run, %d entries into a vault of %d, filling it to %d):\n",
                    kArchive, kVault, kVault + kArchive / 2);
        r.PrintRatio("import / plain read and write", "BM_ImportArchiveIntoVault", "BM_PlainReadAndWrite",
                     "goal <= 2x");
    });
}
