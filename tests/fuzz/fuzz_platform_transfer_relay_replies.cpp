// The relay's replies as the receiving client reads them: the JSON of a
// claim, an offer and a state, and the sealed bytes of the file.
//
// The input is: a flag byte, two bytes of a reply's length, the reply, then
// the parameters of a stream. The reply is read as each of the three
// replies; a claim it gives opens a file only when its description was
// sealed under the key and its size agrees (tried also with a description
// the sender sealed, for a size near the claim's). The stream is a file sealed
// under the key (its size and bytes from the input), changed as the input
// says (a byte flipped, cut short, a range dropped or repeated, bytes added)
// or, when the flag says so, the input's bytes themselves; it is handed to
// the reader in pieces of the input's choosing, and a write may fail. What
// the reader writes is always the start of the true file; it finishes
// exactly when the stream is the true one and every write went through.
#include "FuzzSupport.h"
#include "RelayFuzzValues.h"
#include "platform/transfer/RelayReplies.h"
#include "platform/transfer/SealedStream.h"
#include "platform/transfer/TransferCipher.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace qm;

TTransferCipher& Cipher()
{
    static TTransferCipher cipher(fuzz::relay::kKey);
    return cipher;
}

// Hands out the input's bytes one after the other; zeros once they end.
struct TInput {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    quint64 Number(int bytes)
    {
        quint64 n = 0;
        for (int i = 0; i < bytes; ++i)
            n = (n << 8) | Byte();
        return n;
    }
    QByteArray Rest() const
    {
        return At < Size ? QByteArray(reinterpret_cast<const char*>(Data + At), qsizetype(Size - At)) : QByteArray();
    }
};

// With `described`, the claim's description is replaced by one the sender
// sealed for a file of that size: it opens exactly when the relay's size
// is the sealed size of that file.
void ReadReplies(const std::string& reply, std::optional<quint64> described)
{
    auto claim = RelayReplies::ReadClaim(reply);
    if (claim) {
        if (claim->Token.empty())
            std::abort();
        QString name;
        quint64 size = 0;
        if (RelayReplies::OpenClaimedFile(Cipher(), *claim, name, size)
            && TTransferCipher::SealedSize(size) != claim->SealedSize)
            std::abort();
        if (described) {
            claim->Description = Cipher().SealDescription(QStringLiteral("pack.qmf"), *described);
            const bool opens = RelayReplies::OpenClaimedFile(Cipher(), *claim, name, size);
            if (opens != (TTransferCipher::SealedSize(*described) == claim->SealedSize && *described <= claim->SealedSize))
                std::abort();
            if (opens && (size != *described || name != QLatin1String("pack.qmf")))
                std::abort();
        }
    }
    (void)RelayReplies::ReadToken(reply);
    (void)RelayReplies::ReadState(reply);
}

std::string Sealed(const QByteArray& plain)
{
    std::string out;
    const quint64 size = quint64(plain.size());
    const quint64 chunks = TTransferCipher::ChunkCount(size);
    std::string chunk(TTransferCipher::SealedChunkBytes, '\0');
    for (quint64 i = 0; i < chunks; ++i) {
        const size_t n = TTransferCipher::PlainChunkBytes(size, i);
        if (!Cipher().SealChunk(i, i + 1 == chunks, plain.constData() + i * TTransferCipher::ChunkBytes, n, chunk.data()))
            std::abort();
        out.append(chunk.data(), n + TTransferCipher::TagBytes);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Home();
    if (!Cipher().Ready())
        std::abort();
    TInput in{data, size};
    const uint8_t flags = in.Byte();
    const size_t replyBytes = std::min<size_t>(in.Number(2), size - std::min(size, in.At));
    const std::string reply(reinterpret_cast<const char*>(data) + in.At, replyBytes);
    in.At += replyBytes;
    // (the size of a file described for the claim: near the reply's sealed
    // size when the flag's bit 3 is set, so that the sizes may agree)
    std::optional<quint64> described;
    if (flags & 4) {
        const auto claim = RelayReplies::ReadClaim(reply);
        const quint64 near = claim ? claim->SealedSize : 0;
        described = (flags & 8) ? near - std::min<quint64>(near, in.Number(1)) : in.Number(8);
    }
    ReadReplies(reply, described);

    // The true file: up to a little over three chunks, its bytes a pattern
    // of the input's.
    const quint64 fileSize = in.Number(3) % (3 * TTransferCipher::ChunkBytes + 300);
    QByteArray plain(qsizetype(fileSize), '\0');
    const uint8_t seed = in.Byte();
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = char(seed + i * 131 + (i >> 9));
    const std::string genuine = Sealed(plain);

    std::string stream = genuine;
    if (flags & 1) {
        const QByteArray rest = in.Rest();
        stream.assign(rest.constData(), size_t(rest.size()));
    } else {
        const uint8_t edit = in.Byte() % 6;
        const size_t at = genuine.empty() ? 0 : size_t(in.Number(3) % (genuine.size() + 1));
        const size_t length = size_t(in.Number(2));
        switch (edit) {
        case 0: break;
        case 1: // a byte flipped
            if (at < stream.size())
                stream[at] = char(stream[at] ^ (1 + in.Byte() % 255));
            break;
        case 2: stream.resize(at); break; // cut short
        case 3: stream.erase(at, length); break;
        case 4: stream.insert(at, genuine.substr(at, length)); break; // a range repeated
        case 5: {
            const QByteArray rest = in.Rest().left(qsizetype(length));
            stream.insert(at, rest.constData(), size_t(rest.size()));
            break;
        }
        }
    }

    // A write that fails at a byte count of the input's choosing (never
    // when the flag's second bit is clear).
    const bool failing = flags & 2;
    const quint64 failAt = in.Number(3);
    QByteArray written;
    TSealedStream reader(Cipher(), fileSize, [&](const char* bytes, size_t n) {
        if (failing && quint64(written.size()) + n > failAt)
            return ENOSPC;
        written.append(bytes, qsizetype(n));
        return 0;
    });
    bool writeFailed = false;
    for (size_t pos = 0; pos < stream.size();) {
        // pieces of the input's sizes while it lasts, then the rest at once
        size_t piece = stream.size() - pos;
        if (in.At < in.Size) {
            const quint64 base = in.Byte();
            const int shift = in.Byte() % 10;
            piece = std::min<size_t>(piece, 1 + (base << shift));
        }
        if (!reader.Take(stream.data() + pos, piece)) {
            writeFailed = reader.WriteError() != 0;
            break;
        }
        pos += piece;
    }

    // Only what the sender sealed, in its order, is ever written.
    if (!plain.startsWith(written) || reader.Written() != quint64(written.size()) || reader.Written() > fileSize)
        std::abort();
    if (reader.Complete() != (stream == genuine && !writeFailed && reader.WriteError() == 0))
        std::abort();
    if (reader.Complete() && written != plain)
        std::abort();
    if (reader.Forged() && stream == genuine)
        std::abort();
    return 0;
}
