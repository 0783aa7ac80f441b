// Reads arbitrary bytes as a face pack: the bytes as the pack file (first
// byte odd), or a pack made of the input as its index with a few small
// pictures beside it. The reader refuses what it cannot take, reads each
// entry at most once, and never decodes more pixels than a pack may hold.
#include "FuzzSupport.h"
#include "core/zip/Zip.h"
#include "pictures/packs/FacePackFormat.h"
#include "pictures/packs/FacePackReader.h"

#include <QBuffer>
#include <QImage>
#include <cstdlib>

namespace {

QByteArray Png(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm;
    const QString pack = fuzz::Home() + QStringLiteral("/pack.qmf");
    QFile::remove(pack);
    const QByteArray rest(reinterpret_cast<const char*>(data) + (size > 0), qsizetype(size - (size > 0)));
    if (size > 0 && data[0] % 2 == 1) {
        fuzz::WriteFile(QStringLiteral("pack.qmf"), rest);
    } else {
        static const QByteArray small = Png(12, 9);
        static const QByteArray face = Png(71, 71);
        TZip zip = TZip::CreateZipper();
        zip.CanLogging = false;
        if (zip.Open(pack, AppSettings::FacePackPassword())) {
            zip.AddStream(QStringLiteral("a.jpg"), small);
            zip.AddStream(QStringLiteral(" b.jpg"), face);
            zip.AddStream(QStringLiteral("c.jpg"), rest.left(4096));
            zip.AddStream(FacePack::IndexEntryName, rest);
            zip.Close();
        }
    }
    TFacePackReader reader(pack);
    if (!reader.Open())
        return 0;
    qint64 pixels = 0;
    for (const TPackLine& line : reader.PictureLines()) {
        if (line.Tag.size() > 4)
            std::abort();
        const ImageDecode::TResult picture = reader.ReadPicture(line);
        if (picture.Ok())
            pixels += qint64(picture.Image.width()) * picture.Image.height();
    }
    if (pixels > FacePack::MaxPackPixels)
        std::abort();
    reader.Close();
    return 0;
}
