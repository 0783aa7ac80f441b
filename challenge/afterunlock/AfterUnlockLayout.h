#pragma once
#include <QRectF>
#include <QSize>

namespace qm {

// The layout rules of the after-unlock screens, apart from the windows.
namespace AfterUnlockLayout {

// The picture of the thank-you and partner screen. Landscape: full width
// less 10 px margins, 10 px from the top, height by the picture's
// proportions, but at most half the client height (then narrower and
// centred). Portrait and square: the full client width from the top, but at
// most 60 % of the client height (then narrower and centred), so the text
// below always has room.
QRectF ThanksPicture(const QSize& bitmap, qreal clientWidth, qreal clientHeight);
// The picture of the lock-out screen: full width from the top, at most half
// the client height (then narrower and centred).
QRectF ErrorPicture(const QSize& bitmap, qreal clientWidth, qreal clientHeight);

// A text block of design size blockSize placed by scale between the picture
// and a line below it.
struct TBlockPlace {
    qreal Scale = 1;
    QPointF Position;
};
// Thank-you block: s = (whiteTop - pictureHeight - 10) / height, at most 2,
// and (width + 20) x s within the client width; centred in the gap.
TBlockPlace ThanksBlock(const QSizeF& blockSize, qreal pictureHeight, qreal whiteTop, qreal clientWidth);
// Lock-out block: s from the room between the picture and the bottom bars,
// at most 2, width x s within the client width; it stands on the bars.
TBlockPlace ErrorBlock(const QSizeF& blockSize, qreal pictureHeight, qreal clientWidth, qreal clientHeight,
                       qreal barsHeight);
// The slide button's scale on a narrow window (1 from 384 px up), never
// below MinSlideButtonScale: a smaller arrow is hard to see and to hit (a
// window is that narrow on a small screen or at a large scale factor).
inline constexpr qreal MinSlideButtonScale = 0.6;
qreal SlideButtonScale(qreal clientWidth);
// The bottom bar's title picture (the wordmark): centred in the bar at 48 %
// of its height, but never closer than 8 px to the slide button, whose left
// edge stands `buttonLeft` from the bar's left (the bar's width or more: no
// button). Where the room is short the picture shrinks, keeping its
// proportions, and stays centred.
QRectF BarTitle(const QSizeF& picture, qreal barWidth, qreal barHeight, qreal buttonLeft);

} // namespace AfterUnlockLayout
} // namespace qm
