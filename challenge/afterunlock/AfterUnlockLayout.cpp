/*
 * Pure geometry for the after-unlock screens: each function takes sizes in px and returns a
 * rectangle or a scale and position, touching no widget. Both picture functions use Capped, which
 * fits a picture of a given height-to-width ratio to a width and shrinks it, centred, when it
 * would pass a share of the client height. The block functions then scale a text block into the
 * room the picture leaves.
 */
#include "challenge/afterunlock/AfterUnlockLayout.h"

#include <algorithm>

namespace qm::AfterUnlockLayout {

namespace {
// Width 400, ratio 1.5: 600 passes half of 800, so h = 400, w = 266.7, left = 66.7. When capped,
// the given left is dropped and the picture is centred on the whole client width.
QRectF Capped(qreal left, qreal top, qreal width, qreal ratio, qreal clientWidth, qreal clientHeight,
              qreal share = 0.5)
{
    const qreal height = width * ratio;
    if (height <= clientHeight * share)
        return {left, top, width, height};
    const qreal h = clientHeight * share;
    const qreal w = h / ratio;
    return {(clientWidth - w) / 2, top, w, h};
}
} // namespace

QRectF ThanksPicture(const QSize& bitmap, qreal clientWidth, qreal clientHeight)
{
    // An unreadable or missing picture gives a full-width, zero-height rectangle, so the text
    // block gets all the room.
    if (bitmap.isEmpty())
        return {0, 0, clientWidth, 0};
    const qreal r = qreal(bitmap.height()) / bitmap.width();
    // Only a picture strictly wider than tall takes the margined path; a square one takes the
    // portrait path.
    if (bitmap.height() < bitmap.width())
        return Capped(10, 10, clientWidth - 20, r, clientWidth, clientHeight);
    // A phone-proportioned picture (the default lock-screen picture is one)
    // would fill the whole screen and squeeze the thank-you text away: it
    // keeps at most 60 % of the height.
    return Capped(0, 0, clientWidth, r, clientWidth, clientHeight, 0.6);
}

QRectF ErrorPicture(const QSize& bitmap, qreal clientWidth, qreal clientHeight)
{
    if (bitmap.isEmpty())
        return {0, 0, clientWidth, 0};
    const qreal r = qreal(bitmap.height()) / bitmap.width();
    return Capped(0, 0, clientWidth, r, clientWidth, clientHeight);
}

TBlockPlace ThanksBlock(const QSizeF& block, qreal pictureHeight, qreal whiteTop, qreal clientWidth)
{
    TBlockPlace place;
    // whiteTop 686, picture 300, block 340 x 167: 376 / 167 = 2.25, capped to 2; 360 x 2 exceeds
    // 400, so s = 400 / 360 = 1.11 and x = 11.1.
    qreal s = std::min<qreal>(2, (whiteTop - pictureHeight - 10) / block.height());
    if ((block.width() + 20) * s > clientWidth)
        s = clientWidth / (block.width() + 20);
    place.Scale = s;
    place.Position = {(clientWidth - block.width() * s) / 2, pictureHeight + (whiteTop - pictureHeight - block.height() * s) / 2};
    return place;
}

TBlockPlace ErrorBlock(const QSizeF& block, qreal pictureHeight, qreal clientWidth, qreal clientHeight, qreal barsHeight)
{
    TBlockPlace place;
    // h 800, bars 89, picture 200, block 384 x 161: 501 / 161 = 3.1, capped to 2; 768 exceeds 400,
    // so s = 1.04 and the block's top is 543.3, its bottom on the bars.
    qreal s = std::min<qreal>(2, (clientHeight - pictureHeight - 10 - barsHeight) / block.height());
    if (block.width() * s > clientWidth)
        s = clientWidth / block.width();
    place.Scale = s;
    place.Position = {(clientWidth - block.width() * s) / 2, clientHeight - barsHeight - s * block.height()};
    return place;
}

qreal SlideButtonScale(qreal clientWidth)
{
    // 207 + 177 = 384 is where the scale reaches 1; w = 320 gives 0.64, w = 300 gives 0.53, raised
    // to 0.6.
    const qreal room = clientWidth - 207;
    return room < 177 ? std::max<qreal>(MinSlideButtonScale, room / 177) : 1.0;
}

QRectF BarTitle(const QSizeF& picture, qreal barWidth, qreal barHeight, qreal buttonLeft)
{
    if (picture.isEmpty() || barWidth <= 0 || barHeight <= 0)
        return {};
    qreal h = barHeight * 0.48;
    qreal w = h * picture.width() / picture.height();
    // centred: the room is twice the distance from the middle to the gap
    // before the button
    const qreal room = buttonLeft >= barWidth ? barWidth - 16 : 2 * (buttonLeft - 8) - barWidth;
    if (room <= 0)
        return {};
    if (w > room) {
        h *= room / w;
        w = room;
    }
    return {(barWidth - w) / 2, (barHeight - h) / 2, w, h};
}

} // namespace qm::AfterUnlockLayout
