#include "core/cipher/TextCipher.h"
#include "core/AppSettings.h"
#include "core/cipher/Codec.h"
#include "core/cipher/CryptographicLibrary.h"

#include <memory>

namespace qm {
namespace {

// A codec over its own registry, set up for the encrypted-text format. The
// pass phrase is set last, so the codec keys itself right there.
struct TTextCodec {
    TCryptographicLibrary Library;
    TCodec Codec;

    explicit TTextCodec(const QString& passPhrase)
    {
        Codec.SetCryptoLibrary(&Library);
        Codec.SetStreamCipherId(QStringLiteral("native.StreamToBlock"));
        Codec.SetBlockCipherId(QStringLiteral("native.AES-256"));
        Codec.SetChainModeId(QStringLiteral("native.CBC"));
        Codec.SetPassword(passPhrase);
    }
};

// Setting a codec up (registry, key schedule) costs more than a short
// text takes to encrypt, so each thread keeps the codec of the pass phrase
// it used last and reuses it; every text still gets its own nonce, and the
// bytes are the same as from a fresh codec. A codec that failed is dropped.
template <class TWork>
QString WithCodec(const QString& passPhrase, TWork work)
{
    if (passPhrase.isEmpty()) {
        TTextCodec fresh(passPhrase); // refused as before, nothing to keep
        return work(fresh.Codec);
    }
    thread_local std::unique_ptr<TTextCodec> cached;
    thread_local QString cachedPhrase;
    if (!cached || cachedPhrase != passPhrase) {
        cached.reset();
        cached = std::make_unique<TTextCodec>(passPhrase);
        cachedPhrase = passPhrase;
    }
    try {
        return work(cached->Codec);
    } catch (...) {
        cached.reset();
        throw;
    }
}

} // namespace

QString EncryptText(const QString& text, const QString& passPhrase)
{
    return WithCodec(passPhrase, [&text](TCodec& codec) { return codec.EncryptString(text, TTextEncoding::teUTF8); });
}

QString DecryptText(const QString& encrypted, const QString& passPhrase)
{
    return WithCodec(passPhrase,
                     [&encrypted](TCodec& codec) { return codec.DecryptString(encrypted, TTextEncoding::teUTF8); });
}

QString EncryptText(const QString& text)
{
    return EncryptText(text, AppSettings::TextCipherPassPhrase());
}

QString DecryptText(const QString& encrypted)
{
    return DecryptText(encrypted, AppSettings::TextCipherPassPhrase());
}

} // namespace qm
