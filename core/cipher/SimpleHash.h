#pragma once
#include "core/cipher/CipherInterfaces.h"
#include "core/cipher/TextEncoding.h"

#include <QByteArray>

namespace qm {

// Feeds a hash algorithm block by block, keeps the digest and can wipe
// everything it held.
class TSimpleHash {
public:
    // Bytes hashed so far in; false asks to stop.
    using TProgress = std::function<bool(std::int64_t count)>;

    TSimpleHash() = default;
    ~TSimpleHash() { Burn(); }
    TSimpleHash(const TSimpleHash&) = delete;
    TSimpleHash& operator=(const TSimpleHash&) = delete;

    IHashDscPtr Hash() const { return FHashDsc; }
    void SetHash(IHashDscPtr value);
    // A computation is running (from Begin_Hash to End_Hash).
    bool GetIsHashing() const { return FHasher != nullptr; }
    TProgress GetonProgress() const { return FOnProgress; }
    void SetOnProgress(TProgress progress) { FOnProgress = std::move(progress); }

    void Begin_Hash();
    void UpdateMemory(const void* data, std::int64_t count);
    void End_Hash();
    void Burn();

    void HashBytes(const void* data, std::int64_t count);
    void HashBytes(const QByteArray& bytes) { HashBytes(bytes.constData(), bytes.size()); }
    // UTF-8; an empty text computes nothing and keeps the previous digest.
    void HashString(const QString& text) { HashString(text, TTextEncoding::teUTF8); }
    // The text's bytes in the encoding (UTF-8, UTF-16 little-endian without
    // a byte order mark, or Windows-1252 with '?' for what it cannot hold);
    // an empty text computes nothing and keeps the previous digest.
    void HashString(const QString& text, TTextEncoding encoding);
    // The bytes of a text in UTF-8, as they are; empty ones compute nothing
    // and keep the previous digest, as HashString does.
    void Hashutf8string(const QByteArray& utf8);
    void HashStream(TStream& stream);
    // The file's bytes; throws TCipherError when it cannot be opened or read.
    void HashFile(const QString& fileName);

    const TMemoryStream& HashOutput() const { return FOutputValue; }
    void WriteHashOutputToStream(TStream& stream) const;
    void WriteHashOutputToMemory(void* buffer) const;
    bool isUserAborted() const { return FisUserAborted; }

private:
    IHashDscPtr FHashDsc;
    std::unique_ptr<IHasher> FHasher;
    std::int64_t FInputBufferLen = 0;
    TMemoryStream FInputBuffer;
    TMemoryStream FOutputValue;
    TProgress FOnProgress;
    std::int64_t FCount = 0;
    bool FisUserAborted = false;
};

} // namespace qm
