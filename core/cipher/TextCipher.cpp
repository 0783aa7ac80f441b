#include "core/cipher/TextCipher.h"
#include "core/AppSettings.h"
#include "core/cipher/SecureBytes.h"
#include "core/cipher/TextCipherEngine.h"

#include <memory>

namespace qm {
namespace {

// Keying costs more than a short text takes to encrypt, so each thread
// keeps the engine of the pass phrase it used last; every text still gets
// its own nonce. An engine is dropped after a failure of its own.
template <class TWork>
QString WithEngine(const QString& passPhrase, TWork work)
{
    if (passPhrase.isEmpty()) {
        TTextCipherEngine refusing(passPhrase); // refuses as the codec does
        return work(refusing);
    }
    thread_local std::unique_ptr<TTextCipherEngine> engine;
    if (!engine || !engine->IsFor(passPhrase)) {
        engine.reset();
        engine = std::make_unique<TTextCipherEngine>(passPhrase);
    }
    try {
        return work(*engine);
    } catch (const TEncodingError&) {
        throw; // the text's fault, not the engine's
    } catch (...) {
        engine.reset();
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
    return WithEngine(passPhrase, [&text](TTextCipherEngine& engine) { return engine.Encrypt(text); });
}

QString DecryptText(const QString& encrypted, const QString& passPhrase)
{
    return WithEngine(passPhrase, [&encrypted](TTextCipherEngine& engine) { return engine.Decrypt(encrypted); });
}

QString EncryptText(const QString& text)
{
    return EncryptText(text, BuiltInPassPhrase());
}

QString DecryptText(const QString& encrypted)
{
    return DecryptText(encrypted, BuiltInPassPhrase());
}

} // namespace qm
