/*
 * Drives a hasher made by the hash descriptor: input gathers in a buffer of UpdateSize()/8 bytes,
 * each full buffer goes to the hasher's Update, and End_Hash hands over the partial rest and
 * collects the digest into the output stream. Begin_Hash must come before UpdateMemory. End_Hash
 * wipes and drops the hasher, so GetIsHashing is false again; the one-shot Hash methods run this
 * whole sequence.
 */
#include "core/cipher/SimpleHash.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/FileReadStream.h"

#include <algorithm>
#include <cstring>

namespace qm {

// The same descriptor keeps everything. Another one replaces the hasher at once, so GetIsHashing
// is true until the next End_Hash or Burn.
void TSimpleHash::SetHash(IHashDscPtr value)
{
    if (value == FHashDsc)
        return;
    FHasher.reset();
    FHashDsc = std::move(value);
    if (FHashDsc) {
        FHasher = FHashDsc->MakeHasher(this);
        // Sizes are divided by 8, so an UpdateSize of 512 gives a 64-byte input buffer.
        FInputBufferLen = FHashDsc->UpdateSize() / 8;
        FOutputValue.SetSize(FHashDsc->DigestSize() / 8);
    } else {
        FInputBufferLen = 0;
        FOutputValue.Burn();
    }
    FInputBuffer.SetSize(FInputBufferLen);
    FInputBuffer.Seek(0);
}

void TSimpleHash::Begin_Hash()
{
    if (!FHashDsc)
        throw TCipherError("TSimpleHash.Begin_Hash - without undefined hash algorithm.");
    FHasher = FHashDsc->MakeHasher(this);
    FInputBufferLen = FHashDsc->UpdateSize() / 8;
    FInputBuffer.SetSize(FInputBufferLen);
    ZeroFillStream(FInputBuffer);
    FInputBuffer.Seek(0);
    FOutputValue.SetSize(FHashDsc->DigestSize() / 8);
    FCount = 0;
    FisUserAborted = false;
}

void TSimpleHash::UpdateMemory(const void* data, std::int64_t count)
{
    if (!FHasher)
        throw TCipherError("TSimpleHash.UpdateMemory - hashing not started.");
    auto* p = static_cast<const std::uint8_t*>(data);
    // With a 64-byte buffer and 100 bytes, 64 go to Update and the buffer is rewound, while 36
    // wait for the next call or End_Hash. If the run was already aborted, nothing is consumed.
    while (count > 0 && !FisUserAborted) {
        const std::int64_t room = FInputBufferLen - FInputBuffer.Position();
        const std::int64_t n = std::min(room, count);
        FInputBuffer.WriteBuffer(p, n);
        p += n;
        count -= n;
        FCount += n;
        if (FInputBuffer.Position() == FInputBufferLen) {
            FHasher->Update(FInputBuffer);
            FInputBuffer.Seek(0);
            // Progress is reported only after a full block, with the running total since
            // Begin_Hash. A false answer ends the computation, and End_Hash then burns the digest.
            if (FOnProgress && !FOnProgress(FCount)) {
                FisUserAborted = true;
                End_Hash();
                return;
            }
        }
    }
}

void TSimpleHash::End_Hash()
{
    // The abort flag stays set until Begin_Hash or Burn, so isUserAborted can still be read after
    // an aborted run.
    if (FisUserAborted) {
        FOutputValue.Burn();
    } else if (FHasher) {
        FOutputValue.SetSize(FHashDsc->DigestSize() / 8);
        FOutputValue.Seek(0);
        FHasher->End_Hash(FInputBuffer, FOutputValue);
        FOutputValue.Seek(0);
    }
    if (FHasher)
        FHasher->Burn();
    FHasher.reset();
    ZeroFillStream(FInputBuffer);
    FInputBuffer.Seek(0);
    FCount = 0;
}

void TSimpleHash::Burn()
{
    if (FHasher)
        FHasher->Burn();
    FHasher.reset();
    FInputBuffer.Burn();
    FOutputValue.Burn();
    FCount = 0;
    FisUserAborted = false;
}

void TSimpleHash::HashBytes(const void* data, std::int64_t count)
{
    Begin_Hash();
    try {
        if (count > 0)
            UpdateMemory(data, count);
    } catch (...) {
        End_Hash();
        throw;
    }
    // An aborted update has already ended the hash, so End_Hash runs only while the hasher exists.
    // A count of zero still yields the digest of empty input.
    if (FHasher)
        End_Hash();
}

void TSimpleHash::HashString(const QString& text, TTextEncoding encoding)
{
    if (text.isEmpty())
        return;
    const TSecureBytes bytes = StringToBytes(text, encoding);
    HashBytes(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TSimpleHash::Hashutf8string(const QByteArray& utf8)
{
    if (!utf8.isEmpty())
        HashBytes(utf8);
}

void TSimpleHash::HashFile(const QString& fileName)
{
    TFileReadStream file(fileName);
    HashStream(file);
}

void TSimpleHash::HashStream(TStream& stream)
{
    Begin_Hash();
    try {
        stream.Seek(0);
        std::uint8_t buffer[129];
        for (;;) {
            const std::int64_t n = stream.Read(buffer, sizeof buffer);
            if (n > 0)
                UpdateMemory(buffer, n);
            // A read shorter than the buffer is taken as the end of the stream.
            if (n < static_cast<std::int64_t>(sizeof buffer) || FisUserAborted)
                break;
        }
        BurnMemory(buffer, sizeof buffer);
    } catch (...) {
        End_Hash();
        throw;
    }
    if (FHasher)
        End_Hash();
}

void TSimpleHash::WriteHashOutputToStream(TStream& stream) const
{
    stream.WriteBuffer(FOutputValue.Memory(), FOutputValue.Size());
}

void TSimpleHash::WriteHashOutputToMemory(void* buffer) const
{
    if (FOutputValue.Size() > 0)
        std::memcpy(buffer, FOutputValue.Memory(), static_cast<std::size_t>(FOutputValue.Size()));
}

} // namespace qm
