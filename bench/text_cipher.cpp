// Throughput of the text cipher beside libcrypto's own AES-256-CBC on the
// same data, with the ratio printed at the end.
#include "core/cipher/TextCipher.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The bench uses a pass phrase of the same shape as the built-in one; it
// does not read the user's settings.
const QString PassPhrase = QStringLiteral("BENCH_PHRASE_016");

QString Text(std::int64_t size)
{
    QString t(static_cast<qsizetype>(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < t.size(); ++i)
        t[i] = QLatin1Char(static_cast<char>('a' + i % 26));
    return t;
}

void BM_EncryptText(benchmark::State& state)
{
    const QString text = Text(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::EncryptText(text, PassPhrase));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_DecryptText(benchmark::State& state)
{
    const QString encrypted = qm::EncryptText(Text(state.range(0)), PassPhrase);
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::DecryptText(encrypted, PassPhrase));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// libcrypto's AES-256-CBC over the same bytes, context and key set up per call.
void RunOpenSsl(benchmark::State& state, bool encrypt)
{
    const QByteArray plain = Text(state.range(0)).toUtf8();
    unsigned char key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char iv[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<unsigned char> out(static_cast<std::size_t>(plain.size()) + 32);
    std::vector<unsigned char> input(plain.begin(), plain.end());
    if (!encrypt) {
        // Decrypt a real ciphertext of the same length.
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0, fin = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_EncryptUpdate(ctx, out.data(), &len, input.data(), static_cast<int>(input.size()));
        EVP_EncryptFinal_ex(ctx, out.data() + len, &fin);
        EVP_CIPHER_CTX_free(ctx);
        input.assign(out.begin(), out.begin() + len + fin);
    }
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0, fin = 0;
        EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
        EVP_CipherUpdate(ctx, out.data(), &len, input.data(), static_cast<int>(input.size()));
        EVP_CipherFinal_ex(ctx, out.data() + len, &fin);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenSSL_AES256CBC_Encrypt(benchmark::State& state) { RunOpenSsl(state, true); }
void BM_OpenSSL_AES256CBC_Decrypt(benchmark::State& state) { RunOpenSsl(state, false); }

BENCHMARK(BM_EncryptText)->Arg(100)->Arg(1 << 20);
BENCHMARK(BM_DecryptText)->Arg(100)->Arg(1 << 20);
BENCHMARK(BM_OpenSSL_AES256CBC_Encrypt)->Arg(100)->Arg(1 << 20);
BENCHMARK(BM_OpenSSL_AES256CBC_Decrypt)->Arg(100)->Arg(1 << 20);

// Keeps the time per iteration of every run, to print the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                Times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nText cipher time / OpenSSL AES-256-CBC time (same data, same run):\n");
    for (const char* op : {"Encrypt", "Decrypt"}) {
        for (const char* size : {"100", "1048576"}) {
            const auto ours = reporter.Times.find(std::string("BM_") + op + "Text/" + size);
            const auto theirs = reporter.Times.find(std::string("BM_OpenSSL_AES256CBC_") + op + "/" + size);
            if (ours == reporter.Times.end() || theirs == reporter.Times.end() || theirs->second <= 0)
                continue;
            std::printf("  %s %8s bytes: %.1fx\n", op, size, ours->second / theirs->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
