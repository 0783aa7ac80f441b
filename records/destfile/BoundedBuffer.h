#pragma once
#include <QByteArray>
#include <QIODevice>

namespace qm {

class TZip;

// A write-only device that keeps what is written in memory and refuses any
// write that would take it beyond its limit, so that reading an archive's
// entry into memory never takes more than the reader allows.
class TBoundedBuffer final : public QIODevice {
public:
    explicit TBoundedBuffer(qint64 limit) : FLimit(limit) {}
    const QByteArray& Data() const { return FData; }
    QByteArray TakeData() { return std::move(FData); }
    bool Overflowed() const { return FOverflowed; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    qint64 FLimit;
    QByteArray FData;
    bool FOverflowed = false;
};

// Reads the named entry of an open reading archive into memory, never more
// than limit bytes. False when it cannot be read whole (logged by the zip
// helper) or is larger than the limit.
bool ReadZipEntry(TZip& zip, const QString& entryName, qint64 limit, QByteArray& out, bool* tooLarge = nullptr);

} // namespace qm
