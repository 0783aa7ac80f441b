// The text cipher as the program uses it (EncryptText and DecryptText: the
// codec over its registry, the stream-to-block adapter, AES-256 in CBC with
// our final-block stealing, CFB-8 below one block, Base64, strict UTF-8)
// beside the least work that gives the same result, none of it our code:
// - libcrypto's own AES-256-CBC over the same bytes (the goal's reference
//   for 1 MiB): a context made, keyed, run and freed per call;
// - a plain implementation of the stored format: the UTF-8 bytes, a nonce
//   from RAND_bytes, libcrypto's CBC with the final-block stealing (or
//   CFB-8), libcrypto's Base64 (EVP_EncodeBlock, EVP_DecodeBlock) and Qt's
//   UTF-8 conversion, a context keyed per call as plain code would do.
// Texts: a 12-byte card field, 100 bytes, a 660-byte destination script
// (through the one-argument forms the callers use, the built-in pass phrase
// from the settings), 1 MiB. Every figure is the median of repeated runs,
// interleaved with the runs of the other benchmarks so that a busy machine
// slows both sides alike; the ratios are printed last.
#include "core/AppSettings.h"
#include "core/cipher/TextCipher.h"

#include "PlainTextCipher.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qm;

namespace {

// The two-argument benchmarks use a pass phrase of the built-in one's shape
// (16 characters: its UTF-16LE bytes are the key); the one-argument ones
// read the built-in one from a private settings file.
const QString PassPhrase = QStringLiteral("BENCH_PHRASE_016");
const unsigned char kKey[32] = {'B', 0, 'E', 0, 'N', 0, 'C', 0, 'H', 0, '_', 0, 'P', 0, 'H', 0,
                                'R', 0, 'A', 0, 'S', 0, 'E', 0, '_', 0, '0', 0, '1', 0, '6', 0};
constexpr int kScriptBytes = 660;
constexpr int kMiB = 1 << 20;

QString Text(std::int64_t size)
{
    QString t(static_cast<qsizetype>(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < t.size(); ++i)
        t[i] = QLatin1Char(static_cast<char>('a' + i % 26));
    return t;
}

// A destination script of the benchmarks' sample form, 660 bytes long.
QString Script()
{
    QString s = bench::SampleScript(4321);
    if (s.size() < kScriptBytes) {
        s.chop(2); // the last parameter line's CR LF
        s += QStringLiteral(",Note=") + QString(kScriptBytes - s.size() - 8, QLatin1Char('n')) + QStringLiteral("\r\n");
    }
    return s.left(kScriptBytes);
}

QString TextFor(std::int64_t arg)
{
    return arg == kScriptBytes ? Script() : Text(arg);
}

class TSettings {
public:
    TSettings() { AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf")); }
    ~TSettings() { AppSettings::SetFilePathOverride(QString()); }

private:
    QTemporaryDir FDir;
};

// --- the plain implementation of the format ---------------------------------

// Keyed for every call, as plain code that encrypts a text now and then does.
bench::TPlainTextCipher& Plain()
{
    static bench::TPlainTextCipher plain(kKey, false);
    return plain;
}

// Not inlined, so that an instruction count can be taken of it alone.
__attribute__((noinline)) QString PlainEncrypt(const QString& text) { return Plain().Encrypt(text); }
__attribute__((noinline)) QString PlainDecrypt(const QString& encrypted) { return Plain().Decrypt(encrypted); }

// libcrypto's AES-256-CBC over length bytes, as plain code calls it.
__attribute__((noinline)) void LibcryptoCbc(bool encrypt, const unsigned char* iv, const unsigned char* in,
                                            unsigned char* out, int length)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, fin = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey, iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out, &len, in, length);
    EVP_CipherFinal_ex(ctx, out + len, &fin);
    EVP_CIPHER_CTX_free(ctx);
}

// The program's road, not inlined for the same reason.
__attribute__((noinline)) QString ProgramEncrypt(const QString& text) { return qm::EncryptText(text, PassPhrase); }
__attribute__((noinline)) QString ProgramDecrypt(const QString& encrypted)
{
    return qm::DecryptText(encrypted, PassPhrase);
}

// Both implementations must read each other's texts, or the comparison
// means nothing: the benchmark is then skipped with an error.
bool SameFormat(benchmark::State& state, const QString& text)
{
    if (PlainDecrypt(ProgramEncrypt(text)) == text && ProgramDecrypt(PlainEncrypt(text)) == text)
        return true;
    state.SkipWithError("the plain implementation does not read the format");
    return false;
}

// --- benchmarks ------------------------------------------------------------------

void BM_EncryptText(benchmark::State& state)
{
    const QString text = TextFor(state.range(0));
    if (!SameFormat(state, text))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(ProgramEncrypt(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_DecryptText(benchmark::State& state)
{
    const QString text = TextFor(state.range(0));
    if (!SameFormat(state, text))
        return;
    const QString encrypted = ProgramEncrypt(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(ProgramDecrypt(encrypted));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The callers' forms: the built-in pass phrase from the settings.
void BM_EncryptTextOneArgument(benchmark::State& state)
{
    TSettings settings;
    const QString text = Script();
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::EncryptText(text));
}

void BM_DecryptTextOneArgument(benchmark::State& state)
{
    TSettings settings;
    const QString encrypted = qm::EncryptText(Script());
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::DecryptText(encrypted));
}

void BM_PlainFormatEncrypt(benchmark::State& state)
{
    const QString text = TextFor(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainEncrypt(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PlainFormatDecrypt(benchmark::State& state)
{
    const QString encrypted = PlainEncrypt(TextFor(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainDecrypt(encrypted));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// libcrypto's CBC over the bytes the program's text carries (decrypting a
// real ciphertext of them).
void RunLibcryptoCbc(benchmark::State& state, bool encrypt)
{
    const QByteArray plain = Text(state.range(0)).toUtf8();
    const unsigned char iv[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int length = int(plain.size()) / 16 * 16;
    std::vector<unsigned char> input(plain.begin(), plain.begin() + length);
    std::vector<unsigned char> out(std::size_t(length) + 32);
    if (!encrypt) {
        LibcryptoCbc(true, iv, input.data(), out.data(), length);
        std::memcpy(input.data(), out.data(), std::size_t(length));
    }
    for (auto _ : state) {
        LibcryptoCbc(encrypt, iv, input.data(), out.data(), length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_LibcryptoCbcEncrypt(benchmark::State& state) { RunLibcryptoCbc(state, true); }
void BM_LibcryptoCbcDecrypt(benchmark::State& state) { RunLibcryptoCbc(state, false); }

#define QM_REPEATED ->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true)
BENCHMARK(BM_EncryptText)->Arg(12)->Arg(100)->Arg(kMiB) QM_REPEATED;
BENCHMARK(BM_DecryptText)->Arg(12)->Arg(100)->Arg(kMiB) QM_REPEATED;
BENCHMARK(BM_EncryptTextOneArgument) QM_REPEATED;
BENCHMARK(BM_DecryptTextOneArgument) QM_REPEATED;
BENCHMARK(BM_PlainFormatEncrypt)->Arg(12)->Arg(100)->Arg(kScriptBytes)->Arg(kMiB) QM_REPEATED;
BENCHMARK(BM_PlainFormatDecrypt)->Arg(12)->Arg(100)->Arg(kScriptBytes)->Arg(kMiB) QM_REPEATED;
BENCHMARK(BM_LibcryptoCbcEncrypt)->Arg(kMiB) QM_REPEATED;
BENCHMARK(BM_LibcryptoCbcDecrypt)->Arg(kMiB) QM_REPEATED;

} // namespace

int main(int argc, char** argv)
{
    // The repetitions of all benchmarks are run in a shuffled order unless
    // the caller chose otherwise.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i)
        chosen = chosen || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    if (!chosen)
        args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    return bench::RunWithRatios(count, args.data(), [](const bench::TRatioReporter& r) {
        std::printf("\nText cipher beside the least work giving the same result (same run):\n");
        const struct {
            const char* What;
            const char* Ours;
            const char* Base;
            const char* Limit;
        } lines[] = {
            {"DecryptText 1 MiB / libcrypto CBC", "BM_DecryptText/1048576", "BM_LibcryptoCbcDecrypt/1048576",
             "goal <= 1.8x"},
            {"EncryptText 1 MiB / libcrypto CBC", "BM_EncryptText/1048576", "BM_LibcryptoCbcEncrypt/1048576",
             "goal <= 1.5x"},
            {"DecryptText 1 MiB / plain format", "BM_DecryptText/1048576", "BM_PlainFormatDecrypt/1048576",
             "with Base64 and text"},
            {"EncryptText 1 MiB / plain format", "BM_EncryptText/1048576", "BM_PlainFormatEncrypt/1048576",
             "with Base64 and text"},
            {"DecryptText(script) 660 B / plain", "BM_DecryptTextOneArgument", "BM_PlainFormatDecrypt/660",
             "the callers' form"},
            {"EncryptText(script) 660 B / plain", "BM_EncryptTextOneArgument", "BM_PlainFormatEncrypt/660",
             "the callers' form"},
            {"DecryptText 100 B / plain format", "BM_DecryptText/100", "BM_PlainFormatDecrypt/100", "short text"},
            {"EncryptText 100 B / plain format", "BM_EncryptText/100", "BM_PlainFormatEncrypt/100", "short text"},
            {"DecryptText 12 B / plain format", "BM_DecryptText/12", "BM_PlainFormatDecrypt/12", "card field"},
            {"EncryptText 12 B / plain format", "BM_EncryptText/12", "BM_PlainFormatEncrypt/12", "card field"},
        };
        for (const auto& line : lines)
            r.PrintRatio(line.What, line.Ours, line.Base, line.Limit);
    });
}
