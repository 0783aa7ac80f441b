// The sealed description of a file sent by key, and the name the receiver
// gives the file. The first byte chooses:
// - even: the rest is what a sender names its file (any bytes, read as
//   UTF-8) after eight bytes of its size. It is sealed and opened again:
//   the name comes back whole or cut at a character within its limit, with
//   the size. The received name made of it is never empty, has no folder
//   separator, nothing Unicode leaves invisible or uses to reverse or break
//   the text, no leading dot or blank, at most 200 bytes of UTF-8; a free
//   name beside a file of that name (made when the size's low bit is set)
//   is another name, free.
// - odd: the rest is laid over a sealed description (exclusive or, from the
//   start, its length also changing it when it is longer): it opens only
//   when nothing changed. The bytes as they are never open.
#include "FuzzSupport.h"
#include "RelayFuzzValues.h"
#include "platform/transfer/ReceivedName.h"
#include "platform/transfer/TransferCipher.h"

#include <QDir>
#include <QFile>
#include <cstdlib>

namespace {

using namespace qm;

TTransferCipher& Cipher()
{
    static TTransferCipher cipher(fuzz::relay::kKey);
    return cipher;
}

quint64 BigEndian(const uint8_t* data, size_t bytes)
{
    quint64 value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = (value << 8) | data[i];
    return value;
}

void CheckReceivedName(const QString& offered, bool besideATakenOne)
{
    const QString bare = BareFileName(offered);
    if (bare.isEmpty() || bare.contains(QLatin1Char('/')) || bare.contains(QLatin1Char('\\'))
        || bare.toUtf8().size() > 200 || bare.startsWith(QLatin1Char('.')) || bare.front().isSpace()
        || bare.back().isSpace())
        std::abort();
    const QList<uint> codes = bare.toUcs4();
    for (const uint c : codes)
        if (IsHiddenInName(char32_t(c)))
            std::abort();
    // A name that is clean already stays as it is.
    if (BareFileName(bare) != bare)
        std::abort();
    const QString kind = KindOfName(bare);
    if (kind != kind.toLower() || kind.contains(QLatin1Char('.')) || !(kind.isEmpty() || bare.endsWith(kind, Qt::CaseInsensitive)))
        std::abort();

    if (!besideATakenOne)
        return;
    const QString folder = fuzz::Home() + QStringLiteral("/inbox");
    QDir().mkpath(folder);
    const QString taken = folder + QLatin1Char('/') + bare;
    QFile f(taken);
    if (!f.open(QIODevice::WriteOnly))
        return; // a name this file system refuses (too long in bytes)
    f.close();
    const QString free = FreeFileName(folder, bare, QStringLiteral(".sendanywhere"));
    const bool wrong = free == bare || free.contains(QLatin1Char('/')) || QFile::exists(folder + QLatin1Char('/') + free)
        || KindOfName(free) != kind;
    QFile::remove(taken);
    if (wrong)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Home();
    TTransferCipher& cipher = Cipher();
    if (!cipher.Ready())
        std::abort();
    if (size == 0)
        return 0;
    const bool overlay = data[0] % 2 == 1;
    ++data;
    --size;

    if (!overlay) {
        if (size < 8)
            return 0;
        const quint64 fileSize = BigEndian(data, 8);
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data + 8), qsizetype(size - 8));
        const QByteArray sealed = cipher.SealDescription(name, fileSize);
        if (std::size_t(sealed.size()) != TTransferCipher::DescriptionBytes)
            std::abort();
        QString opened;
        quint64 openedSize = 0;
        if (!cipher.OpenDescription(sealed, opened, openedSize) || openedSize != fileSize)
            std::abort();
        const QByteArray whole = name.toUtf8(), back = opened.toUtf8();
        if (std::size_t(back.size()) > TTransferCipher::NameBytes || !whole.startsWith(back)
            || (back.size() < whole.size() && std::size_t(whole.size()) <= TTransferCipher::NameBytes))
            std::abort();
        CheckReceivedName(opened, fileSize % 2 == 1);
        return 0;
    }

    // What the relay could hand on instead of the sender's description.
    static const QByteArray genuine = cipher.SealDescription(QStringLiteral("pack.qmf"), 1234);
    QByteArray changed = genuine;
    for (size_t i = 0; i < size; ++i) {
        if (qsizetype(i) < changed.size())
            changed[qsizetype(i)] = char(changed[qsizetype(i)] ^ data[i]);
        else
            changed.append(char(data[i]));
    }
    QString name;
    quint64 fileSize = 0;
    const bool opens = cipher.OpenDescription(changed, name, fileSize);
    if (opens != (changed == genuine))
        std::abort();
    if (opens && (name != QLatin1String("pack.qmf") || fileSize != 1234))
        std::abort();
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    if (raw != genuine && cipher.OpenDescription(raw, name, fileSize))
        std::abort();
    return 0;
}
