#include "core/ui/UiPictures.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/images/ImageDecode.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QFuture>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace qm {

QImage UiImage(const QString& name, const QSize& size)
{
    const QString path = AppPaths::ProgramFile(QStringLiteral("images/") + name);
    if (!QFile::exists(path)) {
        LogFileAdd(QStringLiteral("UiImage: picture not found: ") + name);
        return {};
    }
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        // Through Qt's SVG image plugin, which loads the SVG library on the
        // first drawing: the program starts without it (the lock screen
        // draws no SVG picture).
        QImageReader reader(path, "svg");
        const QSize s = size.isValid() ? size : reader.size();
        if (!s.isEmpty())
            reader.setScaledSize(s);
        reader.setBackgroundColor(Qt::transparent);
        QImage img = reader.read();
        if (img.isNull()) {
            LogFileAdd(QStringLiteral("UiImage: picture cannot be read: ") + name);
            return {};
        }
        return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QFile file(path);
    QImage img;
    if (file.open(QIODevice::ReadOnly)) {
        QImageReader reader(&file);
        ImageDecode::DecideFormatFromContent(reader);
        img = reader.read();
    }
    if (img.isNull()) {
        LogFileAdd(QStringLiteral("UiImage: picture cannot be read: ") + name);
        return {};
    }
    if (size.isValid() && img.size() != size)
        img = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}

namespace {
// A drawn picture's place in the cache: its file, its size and the pixel
// ratio it was drawn for. Windows ask for their pictures whenever they
// show a state (an editor's buttons on every load), so the key is compared
// as it is, not written out as text first.
struct TPictureKey {
    QString Name;
    QSize Size;
    qreal DevicePixelRatio;
    bool operator==(const TPictureKey& o) const
    {
        return Size == o.Size && DevicePixelRatio == o.DevicePixelRatio && Name == o.Name;
    }
};
size_t qHash(const TPictureKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.Name, key.Size.width(), key.Size.height(), key.DevicePixelRatio);
}
} // namespace

QPixmap UiPicture(const QString& name, const QSize& size, qreal devicePixelRatio)
{
    // kept for the whole run (never destroyed after the application object)
    static auto& cache = *new QHash<TPictureKey, QPixmap>;
    TPictureKey key{name, size, devicePixelRatio};
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QImage img = UiImage(name, size.isValid() ? size * devicePixelRatio : QSize());
    QPixmap pm = QPixmap::fromImage(img);
    if (!pm.isNull())
        pm.setDevicePixelRatio(devicePixelRatio);
    cache.insert(std::move(key), pm);
    return pm;
}

namespace MainBitmaps {
namespace {
struct TSlot {
    QImage Image;
    bool Loaded = false;
    QFuture<QImage> Drawing; // begun ahead (Prefetch), taken by the first Get
};
TSlot gSlots[3];

QImage LoadDefault(TMainBitmapIndex index)
{
    switch (index) {
    case mbTopTitle: return UiImage(QStringLiteral("topbar-title.svg"), QSize(640, 128));
    case mbTopBackground: return UiImage(QStringLiteral("topbar-background.svg"), QSize(954, 306));
    case mbBackground: return UiImage(QStringLiteral("window-background.svg"), QSize(720, 1054));
    }
    return {};
}
} // namespace

void Prefetch(TMainBitmapIndex index)
{
    TSlot& slot = gSlots[index];
    if (slot.Loaded || slot.Drawing.isValid())
        return;
    slot.Drawing = QtConcurrent::run([index] { return LoadDefault(index); });
}

QImage Get(TMainBitmapIndex index)
{
    TSlot& slot = gSlots[index];
    if (!slot.Loaded) {
        slot.Image = slot.Drawing.isValid() ? slot.Drawing.result() : LoadDefault(index);
        slot.Drawing = QFuture<QImage>();
        slot.Loaded = true;
    }
    return slot.Image;
}

void Set(TMainBitmapIndex index, const QImage& image)
{
    TSlot& slot = gSlots[index];
    slot.Drawing.waitForFinished(); // its picture is set aside
    slot.Drawing = QFuture<QImage>();
    slot.Image = image;
    slot.Loaded = true;
}

void Reset()
{
    for (TSlot& s : gSlots) {
        s.Drawing.waitForFinished();
        s = TSlot();
    }
}

} // namespace MainBitmaps
} // namespace qm
