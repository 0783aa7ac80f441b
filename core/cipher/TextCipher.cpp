#include "core/cipher/TextCipher.h"
#include "core/AppSettings.h"
#include "core/cipher/Codec.h"
#include "core/cipher/CryptographicLibrary.h"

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

} // namespace

QString EncryptText(const QString& text, const QString& passPhrase)
{
    TTextCodec c(passPhrase);
    return c.Codec.EncryptString(text, TTextEncoding::teUTF8);
}

QString DecryptText(const QString& encrypted, const QString& passPhrase)
{
    TTextCodec c(passPhrase);
    return c.Codec.DecryptString(encrypted, TTextEncoding::teUTF8);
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
