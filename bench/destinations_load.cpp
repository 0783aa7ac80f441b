// Loading every destination of a vault in a real file, as the exports and
// the other loads of the whole list do it (TRecordsManager::LoadFromDB with
// the scripts decrypted, then each script parsed), beside the least work
// that gives the same rows written with the plain libraries: SQLite's read
// of the same rows, in the same order, with the columns the list holds of
// each, every script decrypted with libcrypto (its contexts keyed once, as
// a reader of many texts keys them) and looked at for what the load tells
// of it: whether it holds a credential. At 1,000, 10,000 and 50,000
// destinations, each against the goal of 2x. The read alone (the scripts as
// stored) is printed beside for scale, and the decryptions alone and the
// parsing alone of the 10,000 are measured apart, for where the time goes.
//
//   bench_destinations_load [benchmark flags]
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/model/RecordsManager.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <QTemporaryDir>
#include <openssl/evp.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

using namespace qm;

namespace {

// The vault sizes; each benchmark named BM_X<n> runs on the vault of n.
constexpr int kSizes[] = {1000, 10000, 50000};
constexpr int kPartsOf = 10000; // the size the decryptions and parses alone are measured at

// One folder for the run's files, and one database file per size.
class TBenchDBs {
public:
    TBenchDBs()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path());
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        for (const int n : kSizes) {
            const QString path = FDir.path() + QStringLiteral("/user-%1.s3db").arg(n);
            TSqliteConnection db;
            db.Open(path);
            UserSchema::CreateCurrent(db);
            bench::InsertSampleDestinations(db, n, [](int i) { return i % 1000 + 1; });
            db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            FPaths[n] = path;
        }
    }
    const QString& Path(int n) const { return FPaths.at(n); }

private:
    QTemporaryDir FDir;
    std::map<int, QString> FPaths;
};

TBenchDBs& BenchDBs()
{
    static TBenchDBs dbs;
    return dbs;
}

// The program's load: every destination, its script decrypted and parsed;
// how many scripts read back.
int LoadDecryptAndParse(TSqliteConnection& db)
{
    TRecordsManager records;
    records.LoadFromDB(true, db);
    int filled = 0;
    for (const auto& rec : records.RecordsList()) {
        TScriptParser parser;
        parser.ParseOperationsText(rec->Command);
        filled += parser.IsEmptyScript() ? 0 : 1;
    }
    return filled;
}

template <int N>
void BM_LoadDecryptAndParse(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(BenchDBs().Path(N), TSqliteConnection::TOpenMode::ReadWrite);
    for (auto _ : state) {
        const int filled = LoadDecryptAndParse(db);
        if (filled != N)
            state.SkipWithError("a script did not read back");
        benchmark::DoNotOptimize(filled);
    }
    state.SetItemsProcessed(state.iterations() * N);
}

// The baseline: the same rows in the same order and the columns the list
// holds, read with SQLite alone (numbers taken, texts copied out), each
// script decrypted with libcrypto and looked at for a credential.
struct TPlainRow {
    int Id, Pos, GroupId;
    bool IsDefault, IsManual;
    double LastUpdated;
    std::string Name, Comment, UnickId;
    QString Script;
};

std::string TextAt(sqlite3_stmt* st, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(st, column))) : std::string();
}

// Whether a script in clear (its UTF-8 bytes) holds a credential: an
// enabled step of user name, password, e-mail or telephone whose value is
// neither empty nor the placeholder. Its lines come in pairs, "COMMAND="
// and the step's word, then the step's items NAME=VALUE between commas; an
// item holding a comma, a quote or a blank is in double quotes, a quote
// inside it doubled. Names are matched without regard to case; of a name
// given twice the first counts.
bool HoldsCredential(std::string_view script, std::string& unquoted)
{
    static const std::string_view kWords[] = {"USERNAME", "PASSWORD", "EMAILNAME", "TELPHONE"};
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
    };
    std::size_t at = 0;
    const auto nextLine = [&script, &at]() {
        std::size_t end = script.find('\n', at);
        if (end == std::string_view::npos)
            end = script.size();
        std::string_view line = script.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        at = end + 1;
        return line;
    };
    const auto blank = [](char c) { return c > 0 && c <= 32; };
    while (at < script.size()) {
        const std::string_view command = nextLine();
        const std::string_view items = at < script.size() ? nextLine() : std::string_view();
        if (command.size() < 8 || !same(command.substr(0, 8), "COMMAND=")
            || std::find(std::begin(kWords), std::end(kWords), command.substr(8)) == std::end(kWords))
            continue;
        bool enabled = false, seenEnabled = false, filled = false, seenValue = false;
        for (std::size_t i = 0, n = items.size(); i < n;) {
            while (i < n && blank(items[i]))
                ++i;
            if (i == n)
                break;
            std::string_view item;
            if (items[i] == '"') {
                unquoted.clear();
                for (++i; i < n; ++i) {
                    if (items[i] == '"' && (i + 1 == n || items[i + 1] != '"')) {
                        ++i;
                        break;
                    }
                    if (items[i] == '"')
                        ++i;
                    unquoted += items[i];
                }
                item = unquoted;
            } else {
                const std::size_t from = i;
                while (i < n && !blank(items[i]) && items[i] != ',')
                    ++i;
                item = items.substr(from, i - from);
            }
            while (i < n && blank(items[i]))
                ++i;
            if (i < n && items[i] == ',')
                ++i;
            const std::size_t eq = item.find('=');
            if (eq == 0 || eq == std::string_view::npos)
                continue;
            const std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
            if (!seenEnabled && same(name, "ENABLED")) {
                seenEnabled = true;
                enabled = value == "1";
            } else if (!seenValue && same(name, "VALUE")) {
                seenValue = true;
                filled = !value.empty() && value != "Tryouts9087";
            }
        }
        if (enabled && filled)
            return true;
    }
    return false;
}

// The stored scripts decrypted with the plain libraries and the least work
// a reader of many texts does: the Base64 text decoded by a table straight from
// SQLite's bytes, the nonce and the cipher bytes behind it; every whole
// block through one AES-256 ECB context of libcrypto keyed once (one call a
// text, a second for the block the final-block stealing decrypts again),
// the CBC chaining done by hand; CFB-8 below one block. The UTF-8 bytes
// are looked at for a credential and then become the text the list holds.
class TPlainScriptDecryptor {
public:
    explicit TPlainScriptDecryptor(const std::vector<unsigned char>& key)
    {
        FEcb = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(FEcb, EVP_aes_256_ecb(), nullptr, key.data(), nullptr);
        EVP_CIPHER_CTX_set_padding(FEcb, 0);
        FCfb = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(FCfb, EVP_aes_256_cfb8(), nullptr, key.data(), nullptr);
    }
    ~TPlainScriptDecryptor()
    {
        EVP_CIPHER_CTX_free(FEcb);
        EVP_CIPHER_CTX_free(FCfb);
    }
    TPlainScriptDecryptor(const TPlainScriptDecryptor&) = delete;
    TPlainScriptDecryptor& operator=(const TPlainScriptDecryptor&) = delete;

    QString Decrypt(const char* base64, int size)
    {
        if (FRaw.size() < std::size_t(size) / 4 * 3 + 3)
            FRaw.resize(std::size_t(size) / 4 * 3 + 3);
        const int length = DecodeBase64(reinterpret_cast<const unsigned char*>(base64), size, FRaw.data()) - 8;
        if (length <= 0)
            return {};
        const unsigned char* in = FRaw.data() + 8;
        unsigned char iv[16] = {};
        std::memcpy(iv, FRaw.data(), 8);
        if (FOut.size() < std::size_t(length) + 16)
            FOut.resize(std::size_t(length) + 16);
        unsigned char* out = FOut.data();
        int n = 0;
        if (length < 16) {
            EVP_DecryptInit_ex(FCfb, nullptr, nullptr, nullptr, iv);
            EVP_DecryptUpdate(FCfb, out, &n, in, length);
        } else {
            const int blocks = length / 16, rest = length % 16;
            EVP_DecryptUpdate(FEcb, out, &n, in, blocks * 16);
            // the blocks chained on the one before; with stealing, the
            // last whole block (the stolen-form Y) is chained below
            const int chained = rest == 0 ? blocks : blocks - 1;
            for (int b = 0; b < chained; ++b)
                XorBlock(out + 16 * b, b == 0 ? iv : in + 16 * (b - 1));
            if (rest != 0) {
                const int head = chained * 16;
                const unsigned char* prev = head > 0 ? in + head - 16 : iv;
                unsigned char a[16], last[16];
                std::memcpy(a, out + head, 16);
                XorBlock(a, prev);
                std::memcpy(last, in + head + 16, std::size_t(rest));
                std::memcpy(last + rest, a + rest, std::size_t(16 - rest));
                EVP_DecryptUpdate(FEcb, out + head, &n, last, 16);
                XorBlock(out + head, prev);
                std::memcpy(out + head + 16, a, std::size_t(rest));
            }
        }
        Filled += HoldsCredential(std::string_view(reinterpret_cast<const char*>(out), std::size_t(length)), FUnquoted)
                      ? 1
                      : 0;
        return QString::fromUtf8(reinterpret_cast<const char*>(out), length);
    }

    int Filled = 0; // how many of the scripts decrypted hold a credential

private:
    static void XorBlock(unsigned char* block, const unsigned char* with)
    {
        std::uint64_t x[2], y[2];
        std::memcpy(x, block, 16);
        std::memcpy(y, with, 16);
        x[0] ^= y[0];
        x[1] ^= y[1];
        std::memcpy(block, x, 16);
    }

    // Base64 by a table, four characters to three bytes; "=" ends the text.
    static int DecodeBase64(const unsigned char* text, int size, unsigned char* out)
    {
        static const auto kValues = [] {
            std::array<signed char, 256> values;
            values.fill(-1);
            const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (int i = 0; i < 64; ++i)
                values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
            return values;
        }();
        int n = 0, i = 0;
        for (; i + 4 <= size; i += 4) {
            const int a = kValues[text[i]], b = kValues[text[i + 1]], c = kValues[text[i + 2]],
                      d = kValues[text[i + 3]];
            if ((a | b | c | d) < 0)
                break;
            const unsigned bits = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
            out[n++] = static_cast<unsigned char>(bits >> 16);
            out[n++] = static_cast<unsigned char>(bits >> 8);
            out[n++] = static_cast<unsigned char>(bits);
        }
        // the last group, shortened by "="
        unsigned bits = 0;
        int count = 0;
        for (; i < size && kValues[text[i]] >= 0; ++i, ++count)
            bits = (bits << 6) | unsigned(kValues[text[i]]);
        if (count >= 2)
            out[n++] = static_cast<unsigned char>(bits >> (6 * count - 8));
        if (count == 3)
            out[n++] = static_cast<unsigned char>(bits >> 2);
        return n;
    }

    EVP_CIPHER_CTX* FEcb = nullptr;
    EVP_CIPHER_CTX* FCfb = nullptr;
    std::vector<unsigned char> FRaw, FOut;
    std::string FUnquoted;
};

// The key of the built-in pass phrase: its UTF-16LE bytes.
std::vector<unsigned char> BuiltInKey()
{
    std::vector<unsigned char> key;
    for (const QChar c : AppSettings::TextCipherPassPhrase()) {
        key.push_back(static_cast<unsigned char>(c.unicode() & 0xFF));
        key.push_back(static_cast<unsigned char>(c.unicode() >> 8));
    }
    return key;
}

// How many rows the plain load gives, and of them how many scripts hold a
// credential.
struct TPlainCount {
    std::size_t Rows = 0;
    int Filled = 0;
};

// The columns the list holds, in the list's order: both plain reads take
// the same rows.
constexpr const char* kPlainListQuery = "SELECT ID, NAME, COMMENT, POS, ISDEFAULT, ISMANUAL, GROUPID, COMMANDTEXT, "
                                        "LASTUPDATED, UNICKID FROM RECORDS ORDER BY POS, NAME";

// keep: where the rows go when the caller wants them (the check before the
// timing).
TPlainCount PlainLoad(sqlite3* db, const std::vector<unsigned char>& key, std::vector<TPlainRow>* keep = nullptr)
{
    TPlainScriptDecryptor cipher(key);
    std::vector<TPlainRow> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kPlainListQuery, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 3), sqlite3_column_int(st, 6),
                        sqlite3_column_int(st, 4) == 1, sqlite3_column_int(st, 5) == 1, sqlite3_column_double(st, 8),
                        TextAt(st, 1), TextAt(st, 2), TextAt(st, 9),
                        cipher.Decrypt(reinterpret_cast<const char*>(sqlite3_column_text(st, 7)),
                                       sqlite3_column_bytes(st, 7))});
    sqlite3_finalize(st);
    TPlainCount count;
    count.Rows = rows.size();
    count.Filled = cipher.Filled;
    benchmark::DoNotOptimize(rows.data());
    if (keep)
        *keep = std::move(rows);
    return count;
}

// The read alone, every script as stored: for scale.
std::size_t PlainSqliteRead(sqlite3* db)
{
    struct TStoredRow {
        int Id, Pos, GroupId;
        bool IsDefault, IsManual;
        double LastUpdated;
        std::string Name, Comment, Script, UnickId;
    };
    std::vector<TStoredRow> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kPlainListQuery, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 3), sqlite3_column_int(st, 6),
                        sqlite3_column_int(st, 4) == 1, sqlite3_column_int(st, 5) == 1, sqlite3_column_double(st, 8),
                        TextAt(st, 1), TextAt(st, 2), TextAt(st, 7), TextAt(st, 9)});
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

sqlite3* OpenPlain(int n)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(BenchDBs().Path(n)).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

template <int N>
void BM_PlainLoad(benchmark::State& state)
{
    sqlite3* db = OpenPlain(N);
    const std::vector<unsigned char> key = BuiltInKey();
    for (auto _ : state) {
        const TPlainCount count = PlainLoad(db, key);
        if (count.Rows != size_t(N) || count.Filled != N)
            state.SkipWithError("not every row was read");
    }
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * N);
}

template <int N>
void BM_PlainSqliteRead(benchmark::State& state)
{
    sqlite3* db = OpenPlain(N);
    for (auto _ : state)
        if (PlainSqliteRead(db) != size_t(N))
            state.SkipWithError("not every row was read");
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * N);
}

// The two in turns, a pair at a time, the order switched from pair to
// pair: a shared machine's slow spells, which last seconds, then fall on
// both halves of a pair alike. The ratio of each pair is kept; the figure
// is their median (the time reported is the load's).
template <int N>
void BM_LoadAndPlainReadInTurns(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(BenchDBs().Path(N), TSqliteConnection::TOpenMode::ReadWrite);
    sqlite3* plain = OpenPlain(N);
    const std::vector<unsigned char> key = BuiltInKey();
    std::vector<double> ratios;
    bool loadFirst = false;
    for (auto _ : state) {
        using TClock = std::chrono::steady_clock;
        double load = 0, read = 0;
        for (int half = 0; half < 2; ++half) {
            const auto start = TClock::now();
            if ((half == 0) == loadFirst) {
                if (LoadDecryptAndParse(db) != N)
                    state.SkipWithError("a script did not read back");
                load = std::chrono::duration<double>(TClock::now() - start).count();
            } else {
                const TPlainCount count = PlainLoad(plain, key);
                if (count.Rows != size_t(N) || count.Filled != N)
                    state.SkipWithError("not every row was read");
                read = std::chrono::duration<double>(TClock::now() - start).count();
            }
        }
        loadFirst = !loadFirst;
        ratios.push_back(load / read);
        state.SetIterationTime(load);
    }
    sqlite3_close_v2(plain);
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ratio"] = median(ratios);
    state.counters["pairs"] = double(ratios.size());
}

// Pairs per repetition: a few hundred milliseconds of loading at each size.
constexpr int PairsOf(int n) { return n <= 1000 ? 60 : n <= 10000 ? 12 : 4; }

#define QM_LOAD_BENCHMARKS(n)                                                                                          \
    BENCHMARK_TEMPLATE(BM_LoadDecryptAndParse, n)                                                                      \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_PlainLoad, n)                                                                                \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_PlainSqliteRead, n)                                                                          \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_LoadAndPlainReadInTurns, n)                                                                  \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseManualTime()                                                                                              \
        ->Iterations(PairsOf(n))                                                                                       \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true)
QM_LOAD_BENCHMARKS(1000);
QM_LOAD_BENCHMARKS(10000);
QM_LOAD_BENCHMARKS(50000);

// Where the time goes: the 10,000 decryptions alone ...
void BM_DecryptAlone(benchmark::State& state)
{
    std::vector<QString> stored;
    {
        TSqliteConnection db;
        db.Open(BenchDBs().Path(kPartsOf), TSqliteConnection::TOpenMode::ReadWrite);
        auto st = db.Prepare(QStringLiteral("SELECT COMMANDTEXT FROM RECORDS"));
        while (st.Next())
            stored.push_back(st.Text(0));
    }
    for (auto _ : state)
        for (const QString& text : stored)
            benchmark::DoNotOptimize(DecryptText(text).size());
    state.SetItemsProcessed(state.iterations() * kPartsOf);
}
BENCHMARK(BM_DecryptAlone)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// ... and the 10,000 parses alone.
const std::vector<QString>& Scripts()
{
    static const std::vector<QString> scripts = [] {
        std::vector<QString> made;
        for (int i = 0; i < kPartsOf; ++i)
            made.push_back(bench::SampleScript(i));
        return made;
    }();
    return scripts;
}

void BM_ParseAlone(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& text : Scripts()) {
            TScriptParser parser;
            parser.ParseOperationsText(text);
            benchmark::DoNotOptimize(parser.IsEmptyScript());
        }
    state.SetItemsProcessed(state.iterations() * kPartsOf);
}
BENCHMARK(BM_ParseAlone)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

// Before anything is timed: the plain decryption reads back what the
// program encrypts (texts of every length road, and not ASCII), and at
// 1,000 destinations both loads give the same rows in the same order, the
// same scripts in clear and the same verdict on each. Empty when they do.
std::string BaselineDiffers()
{
    const std::vector<unsigned char> key = BuiltInKey();
    TPlainScriptDecryptor cipher(key);
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("\u00fc"), QString(15, QLatin1Char('x')),
                                QString(16, QLatin1Char('x')), QString(17, QLatin1Char('x')),
                                QString(31, QLatin1Char('x')), QString(32, QLatin1Char('x')),
                                QString(33, QLatin1Char('x')), QString(100, QChar(0x00e9)) + QStringLiteral("z")}) {
        const QByteArray stored = EncryptText(text).toLatin1();
        if (cipher.Decrypt(stored.constData(), int(stored.size())) != text)
            return "the plain decryption does not read back a text of " + std::to_string(text.toUtf8().size()) +
                   " bytes";
    }
    TSqliteConnection db;
    db.Open(BenchDBs().Path(1000), TSqliteConnection::TOpenMode::ReadWrite);
    TRecordsManager records;
    records.LoadFromDB(true, db);
    sqlite3* plain = OpenPlain(1000);
    std::vector<TPlainRow> rows;
    PlainLoad(plain, key, &rows);
    sqlite3_close_v2(plain);
    if (rows.size() != records.RecordsList().size())
        return "the loads give different numbers of rows";
    std::string unquoted;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TPathRecord& rec = *records.RecordsList()[i];
        TScriptParser parser;
        parser.ParseOperationsText(rec.Command);
        const QByteArray utf8 = rows[i].Script.toUtf8();
        const bool filled = HoldsCredential(std::string_view(utf8.constData(), std::size_t(utf8.size())), unquoted);
        if (rec.Id != rows[i].Id || rec.Command != rows[i].Script || parser.IsEmptyScript() == filled)
            return "the loads differ at row " + std::to_string(i);
    }
    return {};
}

int main(int argc, char** argv)
{
    BenchDBs(); // the files and the scripts are made before anything is timed
    Scripts();
    if (const std::string differs = BaselineDiffers(); !differs.empty()) {
        std::fprintf(stderr, "The baseline is not the same work: %s\n", differs.c_str());
        return 1;
    }
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDestination list beside its baseline (same run; load, decrypt and parse / plain read, "
                    "decryption and look):\n");
        for (const int n : kSizes) {
            const std::string size = "<" + std::to_string(n) + ">";
            const std::string what = std::to_string(n) + " destinations";
            r.PrintRatio(what.c_str(), ("BM_LoadDecryptAndParse" + size).c_str(), ("BM_PlainLoad" + size).c_str(),
                         "goal <= 2x");
            r.PrintCounter((what + ", timed in turns").c_str(), ("BM_LoadAndPlainReadInTurns" + size + "/manual_time").c_str(),
                           "ratio", "goal <= 2x, the median of the pairs' ratios");
            r.PrintRatio((what + ", beside the read alone").c_str(), ("BM_LoadDecryptAndParse" + size).c_str(),
                         ("BM_PlainSqliteRead" + size).c_str(), "for scale: the scripts as stored");
        }
        r.PrintRatio("decryptions alone / plain read, 10,000", "BM_DecryptAlone", "BM_PlainSqliteRead<10000>",
                     "part of it");
        r.PrintRatio("parses alone / plain read, 10,000", "BM_ParseAlone", "BM_PlainSqliteRead<10000>", "part of it");
    });
}
