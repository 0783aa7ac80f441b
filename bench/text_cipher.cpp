// The text cipher beside its baselines, all in one run:
// - long texts (1 MiB) beside libcrypto's own AES-256-CBC over the same bytes;
// - short texts (12 bytes, as a card field; 100 bytes) and a 660-byte
//   script beside a plain implementation of the same format (UTF-8 bytes,
//   a nonce from RAND_bytes, libcrypto's CBC with our final-block stealing
//   or CFB-8 below one block, libcrypto's Base64), made as plain code would
//   make it: a context keyed per call;
// - the one-argument forms the program's callers use (the built-in pass
//   phrase from the settings file) on the 660-byte script.
// Every figure is the median of several runs; the ratios are printed last.
#include "core/AppSettings.h"
#include "core/cipher/TextCipher.h"

#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qm;

namespace {

// The two-argument benchmarks use a pass phrase of the same shape as the
// built-in one; the one-argument ones read the built-in one from a private
// settings file.
const QString PassPhrase = QStringLiteral("BENCH_PHRASE_016");
constexpr int kScriptBytes = 660;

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

void BM_EncryptText(benchmark::State& state)
{
    const QString text = TextFor(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::EncryptText(text, PassPhrase));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_DecryptText(benchmark::State& state)
{
    const QString encrypted = qm::EncryptText(TextFor(state.range(0)), PassPhrase);
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::DecryptText(encrypted, PassPhrase));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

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

// --- the plain implementation of the format ------------------------------------

const unsigned char kKey[32] = {'B', 0, 'E', 0, 'N', 0, 'C', 0, 'H', 0, '_', 0, 'P', 0, 'H', 0,
                                'R', 0, 'A', 0, 'S', 0, 'E', 0, '_', 0, '0', 0, '1', 0, '6', 0};

// Runs length bytes through a fresh context of the cipher.
void Crypt(const EVP_CIPHER* cipher, bool encrypt, const unsigned char* iv, const unsigned char* in,
           unsigned char* out, int length)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, kKey, iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out, &n, in, length);
    EVP_CIPHER_CTX_free(ctx);
}

// The final-block stealing of the format over data (length bytes, at
// least one block), both final blocks chained on the block before them.
void Chain(bool encrypt, const unsigned char* iv, unsigned char* data, int length)
{
    const int blocks = length / 16, rest = length % 16;
    if (rest == 0) {
        Crypt(EVP_aes_256_cbc(), encrypt, iv, data, data, length);
        return;
    }
    const int head = (blocks - 1) * 16;
    unsigned char prev[16], a[16], b[16];
    std::memcpy(prev, head > 0 ? data + head - 16 : iv, 16);
    if (encrypt) {
        Crypt(EVP_aes_256_cbc(), true, iv, data, data, head);
        std::memcpy(prev, head > 0 ? data + head - 16 : iv, 16);
        Crypt(EVP_aes_256_cbc(), true, prev, data + head, a, 16); // X
        std::memcpy(b, data + head + 16, rest);
        std::memcpy(b + rest, a + rest, 16 - rest);
        Crypt(EVP_aes_256_cbc(), true, prev, b, data + head, 16); // Y
        std::memcpy(data + head + 16, a, rest);
    } else {
        Crypt(EVP_aes_256_cbc(), false, iv, data, data, head);
        Crypt(EVP_aes_256_cbc(), false, prev, data + head, a, 16); // G
        std::memcpy(b, data + head + 16, rest);
        std::memcpy(b + rest, a + rest, 16 - rest);
        Crypt(EVP_aes_256_cbc(), false, prev, b, data + head, 16); // Pn
        std::memcpy(data + head + 16, a, rest);
    }
}

QString PlainEncrypt(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const int length = int(utf8.size());
    std::vector<unsigned char> raw(8 + std::size_t(length));
    RAND_bytes(raw.data(), 8);
    std::memcpy(raw.data() + 8, utf8.constData(), std::size_t(length));
    unsigned char iv[16] = {};
    std::memcpy(iv, raw.data(), 8);
    if (length < 16)
        Crypt(EVP_aes_256_cfb8(), true, iv, raw.data() + 8, raw.data() + 8, length);
    else
        Chain(true, iv, raw.data() + 8, length);
    std::vector<unsigned char> b64(4 * ((raw.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(b64.data(), raw.data(), int(raw.size()));
    return QString::fromLatin1(reinterpret_cast<const char*>(b64.data()), n);
}

QString PlainDecrypt(const QString& encrypted)
{
    const QByteArray b64 = encrypted.toLatin1();
    std::vector<unsigned char> raw(std::size_t(b64.size()) / 4 * 3 + 3);
    int n = EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(b64.constData()), int(b64.size()));
    n -= int(b64.endsWith("==") ? 2 : b64.endsWith('=') ? 1 : 0);
    if (n <= 8)
        return {};
    const int length = n - 8;
    unsigned char iv[16] = {};
    std::memcpy(iv, raw.data(), 8);
    if (length < 16)
        Crypt(EVP_aes_256_cfb8(), false, iv, raw.data() + 8, raw.data() + 8, length);
    else
        Chain(false, iv, raw.data() + 8, length);
    return QString::fromUtf8(reinterpret_cast<const char*>(raw.data() + 8), length);
}

void BM_PlainFormatEncrypt(benchmark::State& state)
{
    const QString text = TextFor(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainEncrypt(text));
}

void BM_PlainFormatDecrypt(benchmark::State& state)
{
    const QString text = TextFor(state.range(0));
    const QString encrypted = qm::EncryptText(text, PassPhrase);
    if (PlainDecrypt(encrypted) != text || qm::DecryptText(PlainEncrypt(text), PassPhrase) != text)
        state.SkipWithError("the plain implementation does not read the format");
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainDecrypt(encrypted));
}

// libcrypto's AES-256-CBC over the same bytes, context and key set up per call.
void RunOpenSsl(benchmark::State& state, bool encrypt)
{
    const QByteArray plain = Text(state.range(0)).toUtf8();
    unsigned char iv[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<unsigned char> out(static_cast<std::size_t>(plain.size()) + 32);
    std::vector<unsigned char> input(plain.begin(), plain.end());
    if (!encrypt) {
        // Decrypt a real ciphertext of the same length.
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0, fin = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey, iv);
        EVP_EncryptUpdate(ctx, out.data(), &len, input.data(), static_cast<int>(input.size()));
        EVP_EncryptFinal_ex(ctx, out.data() + len, &fin);
        EVP_CIPHER_CTX_free(ctx);
        input.assign(out.begin(), out.begin() + len + fin);
    }
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0, fin = 0;
        EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey, iv, encrypt ? 1 : 0);
        EVP_CipherUpdate(ctx, out.data(), &len, input.data(), static_cast<int>(input.size()));
        EVP_CipherFinal_ex(ctx, out.data() + len, &fin);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenSSL_AES256CBC_Encrypt(benchmark::State& state) { RunOpenSsl(state, true); }
void BM_OpenSSL_AES256CBC_Decrypt(benchmark::State& state) { RunOpenSsl(state, false); }

#define QM_REPEATED ->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true)
BENCHMARK(BM_EncryptText)->Arg(12)->Arg(100)->Arg(kScriptBytes)->Arg(1 << 20) QM_REPEATED;
BENCHMARK(BM_DecryptText)->Arg(12)->Arg(100)->Arg(kScriptBytes)->Arg(1 << 20) QM_REPEATED;
BENCHMARK(BM_EncryptTextOneArgument) QM_REPEATED;
BENCHMARK(BM_DecryptTextOneArgument) QM_REPEATED;
BENCHMARK(BM_PlainFormatEncrypt)->Arg(12)->Arg(100)->Arg(kScriptBytes) QM_REPEATED;
BENCHMARK(BM_PlainFormatDecrypt)->Arg(12)->Arg(100)->Arg(kScriptBytes) QM_REPEATED;
BENCHMARK(BM_OpenSSL_AES256CBC_Encrypt)->Arg(1 << 20) QM_REPEATED;
BENCHMARK(BM_OpenSSL_AES256CBC_Decrypt)->Arg(1 << 20) QM_REPEATED;

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nText cipher beside its baselines (same run):\n");
        r.PrintRatio("DecryptText 1 MiB / libcrypto CBC", "BM_DecryptText/1048576", "BM_OpenSSL_AES256CBC_Decrypt/1048576",
                     "goal <= 2x");
        r.PrintRatio("EncryptText 1 MiB / libcrypto CBC", "BM_EncryptText/1048576", "BM_OpenSSL_AES256CBC_Encrypt/1048576",
                     "goal <= 1.5x");
        r.PrintRatio("EncryptText 100 B / plain format", "BM_EncryptText/100", "BM_PlainFormatEncrypt/100", "goal <= 1.2x");
        r.PrintRatio("DecryptText 100 B / plain format", "BM_DecryptText/100", "BM_PlainFormatDecrypt/100", "goal <= 1.2x");
        r.PrintRatio("EncryptText 12 B / plain format", "BM_EncryptText/12", "BM_PlainFormatEncrypt/12", "card field");
        r.PrintRatio("DecryptText 12 B / plain format", "BM_DecryptText/12", "BM_PlainFormatDecrypt/12", "card field");
        r.PrintRatio("EncryptText(script) 660 B / plain", "BM_EncryptTextOneArgument", "BM_PlainFormatEncrypt/660",
                     "one argument");
        r.PrintRatio("DecryptText(script) 660 B / plain", "BM_DecryptTextOneArgument", "BM_PlainFormatDecrypt/660",
                     "one argument");
        r.PrintRatio("DecryptText(script) / two-argument form", "BM_DecryptTextOneArgument", "BM_DecryptText/660",
                     "no settings read per call");
    });
}
