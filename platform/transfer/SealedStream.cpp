/*
 * Turns the relay's sealed bytes, arriving in pieces of any size, into the file's plain bytes.
 * Take gathers each chunk in FSealed until its plain length plus tag has arrived, opens it into
 * FPlain, passes that to the writer, then starts the next chunk. Once a chunk is forged or a write
 * fails, every later Take returns false.
 */
#include "platform/transfer/SealedStream.h"
#include "platform/transfer/TransferCipher.h"

#include <algorithm>
#include <cstring>

namespace qm {

TSealedStream::TSealedStream(TTransferCipher& cipher, quint64 fileSize, TWriter writer)
    : FCipher(cipher)
    , FSize(fileSize)
    , FWriter(std::move(writer))
    , FChunks(TTransferCipher::ChunkCount(fileSize))
    , FSealed(TTransferCipher::SealedChunkBytes)
    , FPlain(TTransferCipher::ChunkBytes)
{
}

bool TSealedStream::Take(const char* data, std::size_t size)
{
    if (FForged || FErrno != 0)
        return false;
    while (size > 0) {
        // Bytes still arriving after the last chunk was opened mean the stream is longer than the
        // file size allows.
        if (FIndex == FChunks) {
            FForged = true;
            return false;
        }
        // The wanted length is asked per index because a chunk's plain size depends on its index
        // and the file size.
        const std::size_t plain = TTransferCipher::PlainChunkBytes(FSize, FIndex);
        const std::size_t wanted = plain + TTransferCipher::TagBytes;
        const std::size_t take = std::min(size, wanted - FFilled);
        std::memcpy(FSealed.data() + FFilled, data, take);
        FFilled += take;
        data += take;
        size -= take;
        // A piece ending mid-chunk leaves FFilled set, so the next Take continues the same chunk.
        if (FFilled < wanted)
            break;
        // The last-chunk flag means a chunk opened in the wrong place, first or last, fails as
        // forged.
        if (!FCipher.OpenChunk(FIndex, FIndex + 1 == FChunks, FSealed.data(), wanted, FPlain.data())) {
            FForged = true;
            return false;
        }
        if (const int error = FWriter(FPlain.data(), plain)) {
            FErrno = error;
            return false;
        }
        FWritten += plain;
        ++FIndex;
        FFilled = 0;
    }
    return true;
}

bool TSealedStream::Complete() const
{
    return !FForged && FErrno == 0 && FIndex == FChunks && FFilled == 0 && FWritten == FSize;
}

} // namespace qm
