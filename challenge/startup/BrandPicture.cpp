/*
 * Shares one brand picture between a warm-up thread and the UI thread through a static record
 * guarded by a mutex and a condition variable. Its state runs from None, optionally through
 * Reserved, to Drawing, Ready and Taken. ReserveBrandPicture claims the drawing,
 * PrepareBrandPicture draws off the UI thread, and BrandPicture waits while the picture is
 * reserved or being drawn, then takes the image once. When nothing is ready, the UI thread draws a
 * copy of its own.
 */
#include "challenge/startup/BrandPicture.h"
#include "challenge/startup/BrandMark.h"
#include "core/ui/Theme.h"

#include <QPainter>
#include <condition_variable>
#include <mutex>

namespace qm {
namespace {

constexpr qreal kPixelRatio = 2.0;

enum class TPrepared { None, Reserved, Drawing, Ready, Taken };

struct TPreparedPicture {
    std::mutex Mutex;
    std::condition_variable Done;
    TPrepared State = TPrepared::None;
    QImage Image;
};

TPreparedPicture& Prepared()
{
    static TPreparedPicture p;
    return p;
}

} // namespace

QImage DrawBrandPicture()
{
    const QSize size(236, 64);
    // At ratio 2 the image holds 472 x 128 pixels, while painting uses 236 x 64 logical units.
    QImage image(size * kPixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintBrandMark(p, QRectF(2, 6, 52, 52), Theme::Ink);
    p.setPen(Theme::Ink);
    p.setFont(Theme::DesignFont(29, true));
    p.drawText(QRectF(62, 0, size.width() - 62, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Quillmere"));
    p.end();
    return image;
}

void PrepareBrandPicture()
{
    TPreparedPicture& prepared = Prepared();
    {
        const std::lock_guard<std::mutex> lock(prepared.Mutex);
        // Only a free or reserved slot may start a drawing; a second call, or one after the
        // picture was taken, does nothing.
        if (prepared.State != TPrepared::None && prepared.State != TPrepared::Reserved)
            return;
        prepared.State = TPrepared::Drawing;
    }
    QImage image = DrawBrandPicture();
    {
        const std::lock_guard<std::mutex> lock(prepared.Mutex);
        prepared.Image = std::move(image);
        prepared.State = TPrepared::Ready;
    }
    // Notified after the lock is dropped; waiters recheck the state under the mutex.
    prepared.Done.notify_all();
}

bool ReserveBrandPicture()
{
    TPreparedPicture& prepared = Prepared();
    const std::lock_guard<std::mutex> lock(prepared.Mutex);
    if (prepared.State != TPrepared::None)
        return false;
    prepared.State = TPrepared::Reserved;
    return true;
}

void ReleaseBrandPicture()
{
    TPreparedPicture& prepared = Prepared();
    {
        const std::lock_guard<std::mutex> lock(prepared.Mutex);
        if (prepared.State != TPrepared::Reserved)
            return;
        // Going back to None wakes any BrandPicture waiting on the reservation, which then draws
        // for itself.
        prepared.State = TPrepared::None;
    }
    prepared.Done.notify_all();
}

QPixmap BrandPicture()
{
    TPreparedPicture& prepared = Prepared();
    QImage image;
    {
        std::unique_lock<std::mutex> lock(prepared.Mutex);
        prepared.Done.wait(lock, [&prepared] {
            return prepared.State != TPrepared::Drawing && prepared.State != TPrepared::Reserved;
        });
        if (prepared.State == TPrepared::Ready) {
            image = std::move(prepared.Image);
            // The moved-from image is reset explicitly and the state becomes Taken, so every later
            // caller draws its own.
            prepared.Image = QImage();
            prepared.State = TPrepared::Taken;
        }
    }
    if (image.isNull())
        image = DrawBrandPicture();
    return QPixmap::fromImage(image);
}

} // namespace qm
