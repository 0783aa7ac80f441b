#include "core/cipher/TextCipher.h"
#include "core/AppSettings.h"
#include "core/cipher/Codec.h"
#include "core/cipher/CryptographicLibrary.h"
#include "core/cipher/SecureBytes.h"

#include <algorithm>
#include <memory>

namespace qm {
namespace {

constexpr qint64 kTextNonceBytes = 8; // before the ciphertext

// The codec of the encrypted texts over its own registry (freed after the
// codec): the stream-to-block adapter running AES-256 in CBC (CFB-8 below
// one block), keyed by the pass phrase as it is set.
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
        Codec.SetTimed(false); // no one reads its times
    }
};

// Keying costs more than a short text takes to encrypt, so each thread
// keeps the keyed codec of the pass phrase it used last; every text still
// gets its own nonce and the bytes are those of a fresh codec. A codec is
// dropped after a failure of its own.
template <class TWork>
QString WithCodec(const QString& passPhrase, TWork work)
{
    if (passPhrase.isEmpty()) {
        TTextCodec unkeyed(passPhrase); // refuses with the codec's own messages
        return work(unkeyed.Codec);
    }
    thread_local std::unique_ptr<TTextCodec> kept;
    if (!kept || !kept->Codec.HasPassword(passPhrase)) {
        kept.reset();
        kept = std::make_unique<TTextCodec>(passPhrase);
    }
    try {
        return work(kept->Codec);
    } catch (const TEncodingError&) {
        throw; // the text's fault, not the codec's
    } catch (...) {
        kept.reset();
        throw;
    }
}

// The built-in pass phrase, read from the settings once per thread and
// again only after the settings changed.
const QString& BuiltInPassPhrase()
{
    struct TKeptPassPhrase : AppSettings::TKept<QString> {
        ~TKeptPassPhrase()
        {
            if (!FValue.isEmpty() && FValue.isDetached())
                BurnMemory(FValue.data(), std::size_t(FValue.size()) * sizeof(QChar));
        }
    };
    thread_local TKeptPassPhrase kept;
    return kept.Get(&AppSettings::TextCipherPassPhrase);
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
    return EncryptText(text, BuiltInPassPhrase());
}

QString DecryptText(const QString& encrypted)
{
    return DecryptText(encrypted, BuiltInPassPhrase());
}

qint64 EncryptedTextLength(qint64 textBytes)
{
    if (textBytes <= 0)
        return 0; // an empty text gives an empty string
    return 4 * ((kTextNonceBytes + textBytes + 2) / 3);
}

qint64 LongestTextEncryptedWithin(qint64 storedBytes)
{
    return std::max<qint64>(0, storedBytes / 4 * 3 - kTextNonceBytes);
}

} // namespace qm
