#pragma once
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <vector>

namespace qm {

class TTransferCipher;

// The receiver's reading of the sealed bytes the relay hands on, in pieces
// of any size: gathered a chunk at a time (TransferCipher.h), each chunk
// opened, and so checked, before its plain bytes go to the writer. Bytes
// beyond the last chunk, or a chunk that does not open (changed, cut,
// dropped, repeated, swapped, or not the last where it ends), stop it as
// forged; nothing of such a chunk is written.
class TSealedStream {
public:
    // Writes plain bytes; 0, or the errno of a failed write (which stops
    // the stream).
    using TWriter = std::function<int(const char* data, std::size_t size)>;

    TSealedStream(TTransferCipher& cipher, quint64 fileSize, TWriter writer);

    // Takes the next sealed bytes; false once the stream has stopped.
    bool Take(const char* data, std::size_t size);
    // Every chunk opened, the last one as the last: the whole file written.
    bool Complete() const;
    bool Forged() const { return FForged; }
    int WriteError() const { return FErrno; }
    quint64 Written() const { return FWritten; }

private:
    TTransferCipher& FCipher;
    quint64 FSize;
    TWriter FWriter;
    quint64 FChunks;
    quint64 FIndex = 0; // of the chunk being gathered
    std::vector<char> FSealed;
    std::vector<char> FPlain;
    std::size_t FFilled = 0;
    quint64 FWritten = 0;
    int FErrno = 0;
    bool FForged = false;
};

} // namespace qm
