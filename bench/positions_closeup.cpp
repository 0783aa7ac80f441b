// The close-up of a group of 1,000 destinations in a real file (positions
// 1, 3, 5, ... become 1, 2, 3, ...; each script decrypted, its position
// set, encrypted again and written in one transaction) beside the least
// work that gives the same rows, none of it the program's code: one loop
// with SQLite's C interface (its two statements prepared once, one
// transaction) and libcrypto (the stored format by hand: Base64 of an
// 8-byte nonce and the AES-256 ciphertext, CBC with the format's stealing
// of the last block, two contexts keyed once), which reads each stored
// script, decrypts it, writes the new number into the service block's Pos
// (a look at its parameter line, the first two lines of the script), and
// encrypts and updates the row. Both roads must leave the same scripts
// (checked before anything is timed). Medians of several runs; at most
// 1.5x.
//
//   bench_positions_closeup [benchmark flags]
#include "core/AppSettings.h"
#include "core/MainDM.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/script/ScriptParser.h"
#include "records/main/PositionStore.h"
#include "BenchVault.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace qm;

namespace {

constexpr int kDestinations = 1000;

// The bench's own pass phrase (16 characters: its UTF-16LE bytes are the
// key), written into the vault's private settings before anything is
// encrypted.
const QString PassPhrase = QStringLiteral("BENCH_PHRASE_016");
const unsigned char kKey[32] = {'B', 0, 'E', 0, 'N', 0, 'C', 0, 'H', 0, '_', 0, 'P', 0, 'H', 0,
                                'R', 0, 'A', 0, 'S', 0, 'E', 0, '_', 0, '0', 0, '1', 0, '6', 0};

bench::TBenchVault& Vault()
{
    static bench::TBenchVault vault([](TSqliteConnection& db) {
        AppSettings::SetValue(QLatin1String(AppSettings::TextCipherPassPhraseKey), PassPhrase);
        // all in group 0, on every second position, each script holding its
        // position as the program stores it
        TSqliteTransaction tx(db);
        auto st = db.Prepare(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, COMMANDTEXT, COMMANDTEXT2, "
                                            "CT2ENCRYPTED, UNICKID, LASTUPDATED) VALUES (:NAME, 0, :POS, :CT, :CT, 1, "
                                            ":U, 45000.5)"));
        for (int i = 0; i < kDestinations; ++i) {
            TScriptParser parser;
            parser.ParseOperationsText(bench::SampleScript(i));
            parser.ServiceInfo()->SetPos(QString::number(2 * i + 1));
            // read once more, so that the text is in the form every later
            // writing of it keeps
            parser.ParseOperationsText(parser.GetOperationsText());
            st.Reset();
            st.BindText(QStringLiteral("NAME"), QStringLiteral("Destination %1").arg(i))
                .BindInt(QStringLiteral("POS"), 2 * i + 1)
                .BindText(QStringLiteral("CT"), EncryptText(parser.GetOperationsText()))
                .BindText(QStringLiteral("U"), QStringLiteral("U%1").arg(i));
            st.Execute();
        }
        tx.Commit();
    });
    return vault;
}

std::vector<int> Ids(TSqliteConnection& db)
{
    std::vector<int> ids;
    auto st = db.Prepare(QStringLiteral("SELECT ID FROM RECORDS WHERE GROUPID = 0 ORDER BY POS"));
    while (st.Next())
        ids.push_back(int(st.Int(0)));
    return ids;
}

void BM_CloseUp(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    const std::vector<int> ids = Ids(db);
    TPositionStore store(db);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.CloseUp(ids, 1));
    }
}
BENCHMARK(BM_CloseUp)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// --- the baseline: SQLite and libcrypto -----------------------------------------------

// AES-256 with the key, one context for each direction, keyed once; each
// text sets its own initial vector (and so starts its own chain).
class TPlainCipher {
public:
    TPlainCipher()
    {
        for (int enc = 0; enc < 2; ++enc) {
            FCbc[enc] = EVP_CIPHER_CTX_new();
            EVP_CipherInit_ex(FCbc[enc], EVP_aes_256_cbc(), nullptr, kKey, nullptr, enc);
            EVP_CIPHER_CTX_set_padding(FCbc[enc], 0);
            FCfb[enc] = EVP_CIPHER_CTX_new();
            EVP_CipherInit_ex(FCfb[enc], EVP_aes_256_cfb8(), nullptr, kKey, nullptr, enc);
        }
    }
    ~TPlainCipher()
    {
        for (int enc = 0; enc < 2; ++enc) {
            EVP_CIPHER_CTX_free(FCbc[enc]);
            EVP_CIPHER_CTX_free(FCfb[enc]);
        }
    }
    TPlainCipher(const TPlainCipher&) = delete;
    TPlainCipher& operator=(const TPlainCipher&) = delete;

    // The length bytes of data in place: CBC over the whole blocks, the
    // last two blocks (whole and part) both chained on the block before
    // them; CFB-8 below one block.
    void Run(bool encrypt, const unsigned char* iv, unsigned char* data, int length)
    {
        if (length < 16) {
            Update(FCfb[encrypt], iv, data, data, length);
            return;
        }
        const int rest = length % 16;
        if (rest == 0) {
            Update(FCbc[encrypt], iv, data, data, length);
            return;
        }
        const int head = (length / 16 - 1) * 16;
        unsigned char prev[16], a[16], b[16];
        if (encrypt) {
            Update(FCbc[1], iv, data, data, head);
            std::memcpy(prev, head > 0 ? data + head - 16 : iv, 16);
            Update(FCbc[1], prev, data + head, a, 16);
            std::memcpy(b, data + head + 16, std::size_t(rest));
            std::memcpy(b + rest, a + rest, std::size_t(16 - rest));
            Update(FCbc[1], prev, b, data + head, 16);
            std::memcpy(data + head + 16, a, std::size_t(rest));
        } else {
            std::memcpy(prev, head > 0 ? data + head - 16 : iv, 16);
            Update(FCbc[0], iv, data, data, head);
            Update(FCbc[0], prev, data + head, a, 16);
            std::memcpy(b, data + head + 16, std::size_t(rest));
            std::memcpy(b + rest, a + rest, std::size_t(16 - rest));
            Update(FCbc[0], prev, b, data + head, 16);
            std::memcpy(data + head + 16, a, std::size_t(rest));
        }
    }

private:
    static void Update(EVP_CIPHER_CTX* ctx, const unsigned char* iv, const unsigned char* in, unsigned char* out,
                       int length)
    {
        int n = 0;
        EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1); // a new chain, the same key
        EVP_CipherUpdate(ctx, out, &n, in, length);
    }

    EVP_CIPHER_CTX* FCbc[2]; // [0] decrypts, [1] encrypts
    EVP_CIPHER_CTX* FCfb[2];
};

// The stored text of the bytes (Base64 of a fresh nonce and the ciphertext)
// into b64; raw is a work buffer.
void PlainEncrypt(TPlainCipher& cipher, std::string_view text, std::vector<unsigned char>& raw, std::string& b64)
{
    raw.resize(8 + text.size());
    RAND_bytes(raw.data(), 8);
    std::memcpy(raw.data() + 8, text.data(), text.size());
    unsigned char iv[16] = {};
    std::memcpy(iv, raw.data(), 8);
    cipher.Run(true, iv, raw.data() + 8, int(text.size()));
    b64.resize(4 * ((raw.size() + 2) / 3) + 1);
    b64.resize(std::size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), raw.data(), int(raw.size()))));
}

// The bytes of a stored text (in raw, after the nonce); their length.
int PlainDecrypt(TPlainCipher& cipher, const unsigned char* b64, int chars, std::vector<unsigned char>& raw)
{
    raw.resize(std::size_t(chars) / 4 * 3 + 3);
    int n = EVP_DecodeBlock(raw.data(), b64, chars);
    n -= chars >= 2 && b64[chars - 1] == '=' ? (b64[chars - 2] == '=' ? 2 : 1) : 0;
    if (n <= 8)
        return 0;
    unsigned char iv[16] = {};
    std::memcpy(iv, raw.data(), 8);
    cipher.Run(false, iv, raw.data() + 8, n - 8);
    return n - 8;
}

// The script with its service block's Pos set to pos: the service block is
// the first step (its command line, then its parameter line), and Pos is
// one of its unquoted entries.
bool SetServicePos(std::string_view script, int pos, std::string& out)
{
    const std::size_t line = script.find("\r\n");
    const std::size_t end = line == std::string_view::npos ? line : script.find("\r\n", line + 2);
    const std::size_t key = script.substr(0, end).find(",Pos=", line);
    if (line == std::string_view::npos || key == std::string_view::npos)
        return false;
    const std::size_t from = key + 5;
    std::size_t to = from;
    while (to < script.size() && script[to] >= '0' && script[to] <= '9')
        ++to;
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, pos);
    out.assign(script.substr(0, from));
    out.append(digits, written.ptr);
    out.append(script.substr(to));
    return true;
}

// The close-up by SQLite and libcrypto alone: the read and the update
// prepared once, every row in one transaction.
class TPlainCloseUp {
public:
    explicit TPlainCloseUp(sqlite3* db) : FDb(db)
    {
        sqlite3_prepare_v2(db, "SELECT COMMANDTEXT FROM RECORDS WHERE ID = ?1", -1, &FRead, nullptr);
        sqlite3_prepare_v2(db,
                           "UPDATE RECORDS SET COMMANDTEXT = ?1, COMMANDTEXT2 = ?1, CT2ENCRYPTED = 1, POS = ?2 "
                           "WHERE ID = ?3",
                           -1, &FWrite, nullptr);
    }
    ~TPlainCloseUp()
    {
        sqlite3_finalize(FRead);
        sqlite3_finalize(FWrite);
    }
    TPlainCloseUp(const TPlainCloseUp&) = delete;
    TPlainCloseUp& operator=(const TPlainCloseUp&) = delete;

    // False when a row is missing or its script holds no position.
    bool Run(const std::vector<int>& ids, int startPos)
    {
        bool whole = sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        int pos = startPos;
        for (int id : ids) {
            sqlite3_bind_int(FRead, 1, id);
            if (sqlite3_step(FRead) != SQLITE_ROW) {
                sqlite3_reset(FRead);
                whole = false;
                break;
            }
            const int length = PlainDecrypt(FCipher, sqlite3_column_text(FRead, 0), sqlite3_column_bytes(FRead, 0), FRaw);
            sqlite3_reset(FRead);
            if (!SetServicePos(std::string_view(reinterpret_cast<const char*>(FRaw.data()) + 8, std::size_t(length)),
                               pos, FScript)) {
                whole = false;
                break;
            }
            PlainEncrypt(FCipher, FScript, FFresh, FB64);
            sqlite3_bind_text(FWrite, 1, FB64.data(), int(FB64.size()), SQLITE_STATIC);
            sqlite3_bind_int(FWrite, 2, pos);
            sqlite3_bind_int(FWrite, 3, id);
            whole = sqlite3_step(FWrite) == SQLITE_DONE && whole;
            sqlite3_reset(FWrite);
            ++pos;
        }
        return sqlite3_exec(FDb, whole ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && whole;
    }

private:
    sqlite3* FDb;
    sqlite3_stmt* FRead = nullptr;
    sqlite3_stmt* FWrite = nullptr;
    TPlainCipher FCipher;
    std::vector<unsigned char> FRaw, FFresh;
    std::string FScript, FB64;
};

void BM_BareLoop(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    const std::vector<int> ids = Ids(db);
    TPlainCloseUp plain(db.Handle());
    for (auto _ : state)
        if (!plain.Run(ids, 1))
            state.SkipWithError("the plain close-up did not store every row");
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The scripts and positions the rows hold, in clear.
QStringList StoredRows(TSqliteConnection& db)
{
    QStringList rows;
    auto st = db.Prepare(QStringLiteral("SELECT ID, POS, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS ORDER BY ID"));
    while (st.Next())
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(st.Text(0), st.Text(1), DecryptText(st.Text(2)), DecryptText(st.Text(3)), st.Text(4));
    return rows;
}

// Both roads from the vault as it was filled leave the same rows: the
// program's close-up first, then the rows as they were, then the plain
// close-up (every timed run after it closes up positions 1 to 1000 again,
// on either road).
bool SameResult()
{
    TSqliteConnection& db = Vault().DM.UserDB();
    const std::vector<int> ids = Ids(db);
    QVariantList filled;
    {
        auto st = db.Prepare(QStringLiteral("SELECT ID, POS, COMMANDTEXT FROM RECORDS"));
        while (st.Next())
            filled << st.Int(0) << st.Int(1) << st.Text(2);
    }
    TPositionStore(db).CloseUp(ids, 1);
    const QStringList program = StoredRows(db);
    {
        TSqliteTransaction tx(db);
        for (qsizetype i = 0; i + 2 < filled.size(); i += 3)
            db.Exec(QStringLiteral("UPDATE RECORDS SET POS = :POS, COMMANDTEXT = :CT, COMMANDTEXT2 = :CT WHERE ID = :ID"),
                    {{QStringLiteral("ID"), filled.at(i)}, {QStringLiteral("POS"), filled.at(i + 1)},
                     {QStringLiteral("CT"), filled.at(i + 2)}});
        tx.Commit();
    }
    if (StoredRows(db) == program || !TPlainCloseUp(db.Handle()).Run(ids, 1))
        return false;
    return program == StoredRows(db) && program.size() == kDestinations;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Vault(); // the vault is filled before anything is timed
    if (!SameResult()) {
        std::fprintf(stderr, "the baseline does not leave the rows the close-up leaves\n");
        return 1;
    }
    bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nClose-up of a 1,000-destination group beside SQLite and libcrypto alone (same run):\n");
        r.PrintRatio("close-up / bare loop", "BM_CloseUp", "BM_BareLoop", "at most 1.5x");
    });
    SetUiClock(nullptr);
    return 0;
}
