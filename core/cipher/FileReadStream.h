#pragma once
#include "core/cipher/CipherStreams.h"

#include <QFile>
#include <QString>

namespace qm {

// A file opened for reading, as a stream of the cipher classes. Opening or
// reading it fails with TCipherError naming the file; it takes no writes.
class TFileReadStream : public TStream {
public:
    explicit TFileReadStream(const QString& fileName);
    TFileReadStream(const TFileReadStream&) = delete;
    TFileReadStream& operator=(const TFileReadStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Size() const override { return FFile.size(); }
    void SetSize(std::int64_t) override {}
    std::int64_t Position() const override { return FFile.pos(); }
    std::int64_t Seek(std::int64_t position) override;

private:
    QFile FFile;
};

} // namespace qm
