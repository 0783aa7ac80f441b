/*
 * Paints the heading above the grid from the state its setters store; each setter repaints through
 * update(). Title and Subtitle pick their text by priority: the too-few-faces warning first, then
 * the kind warning, then the plain instruction with the face count. paintEvent draws either one
 * compact line of title and dots or a centred stack of warning badge, title, subtitle and dots.
 * PaintDots draws one dot per grid.
 */
#include "challenge/grid/ChallengeHeader.h"
#include "core/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace qm {

namespace {
const QColor kWarn{0xC2, 0x41, 0x0C};
}

TChallengeHeader::TChallengeHeader(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TChallengeHeader::SetState(int facesPerGrid, int gridIndex, int gridsToPass)
{
    FFaces = facesPerGrid;
    FGrid = gridIndex;
    // There is always at least one grid, so the dots and the panel count never work from zero.
    FGrids = std::max(1, gridsToPass);
    update();
}

void TChallengeHeader::SetCompact(bool compact)
{
    FCompact = compact;
    update();
}

void TChallengeHeader::SetWarning(bool warning)
{
    FWarning = warning;
    update();
}

void TChallengeHeader::SetKindWarning(bool warning)
{
    FKindWarning = warning;
    update();
}

QString TChallengeHeader::Title() const
{
    // Too few own faces: the grid holds a + (an add-face cell) in place of
    // each own face missing, and the + is what passes, as an own face does;
    // a drawn face there is a wrong pick like any other.
    if (FWarning)
        return FCompact ? (FFaces == 1 ? QStringLiteral("Not protected: tap the + to open")
                                       : QStringLiteral("Not protected: tap each + and own face"))
                        : QStringLiteral("Your vault is not protected yet");
    // A kind warning shows only when the too-few-faces warning is off.
    if (FKindWarning)
        return FCompact ? QStringLiteral("Photos stand out: add look-alike photos")
                        : QStringLiteral("Your photographs stand out");
    return FFaces == 1 ? QStringLiteral("Pick your face") : QStringLiteral("Pick your %1 faces").arg(FFaces);
}

QString TChallengeHeader::Subtitle() const
{
    if (FWarning)
        return FFaces == 1 ? QStringLiteral("Tap the + to open it: any face is a wrong pick.\n"
                                            "Add a face of your own to protect it.")
                           : QStringLiteral("Tap each + and your own faces to open it: any\n"
                                            "other face is a wrong pick. Add at least %1 of\n"
                                            "your own faces to protect it.")
                                 .arg(FFaces);
    if (FKindWarning)
        return QStringLiteral("Every decoy is a drawing: add look-alike\n"
                              "photos from a face pack or with INTERNET.");
    const QString faces = FFaces == 1 ? QStringLiteral("the face you know") : QStringLiteral("the %1 faces you know").arg(FFaces);
    // FGrid is 0-based and shown 1-based: the second of three grids reads panel 2 of 3.
    if (FGrids > 1)
        return QStringLiteral("Tap %1 \u2022 panel %2 of %3").arg(faces).arg(FGrid + 1).arg(FGrids);
    return QStringLiteral("Tap %1").arg(faces);
}

void TChallengeHeader::PaintDots(QPainter& p, const QPointF& centre, qreal r, qreal gap)
{
    // Example with three grids, r 6 and gap 9: the total is 36 + 18 = 54, so the first dot's
    // centre sits 21 left of the middle.
    const qreal total = FGrids * 2 * r + (FGrids - 1) * gap;
    qreal x = centre.x() - total / 2 + r;
    for (int i = 0; i < FGrids; ++i, x += 2 * r + gap) {
        const QRectF dot(x - r, centre.y() - r, 2 * r, 2 * r);
        // Passed grids are filled with the accent, the current one is outlined in ink, and later
        // ones in the card line colour.
        if (i < FGrid) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::Accent);
        } else if (i == FGrid) {
            p.setPen(QPen(Theme::Ink, 2));
            p.setBrush(Qt::white);
        } else {
            p.setPen(QPen(Theme::CardLine, 2));
            p.setBrush(Qt::white);
        }
        p.drawEllipse(dot);
    }
}

void TChallengeHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = Warns() ? kWarn : Theme::Ink;
    if (FCompact) {
        // one line: title on the left, the dots on the right
        // a warning takes the whole line (the top bar counts the grids too)
        const qreal dotsWidth = FGrids > 1 && !Warns() ? FGrids * 10 + (FGrids - 1) * 6 : 0;
        p.setFont(Theme::DesignFont(Warns() ? 13 : 15, true));
        p.setPen(ink);
        // dotsWidth counts 10 per dot and 6 between, matching the PaintDots call below with r 5
        // and gap 6; the title box leaves 18 on each side and 8 before the dots.
        p.drawText(QRectF(18, 0, width() - 36 - dotsWidth - 8, height()), Qt::AlignLeft | Qt::AlignVCenter, Title());
        if (dotsWidth > 0)
            PaintDots(p, QPointF(width() - 18 - dotsWidth / 2, height() / 2.0), 5, 6);
        return;
    }
    const bool dots = FGrids > 1 && !Warns();
    const QString subtitle = Subtitle();
    // Warning subtitles break their lines by hand, so two lines take 2 * 16 + 4 = 36, while the
    // one-line subtitle takes 20.
    const qreal subHeight = Warns() ? SubtitleLineHeight * (subtitle.count(QLatin1Char('\n')) + 1) + 4 : 20;
    const qreal content = (Warns() ? 36 : 0) + 34 + subHeight + (dots ? 20 : 0);
    // The badge (36), title (34), subtitle and dots (20) make up the block, which is centred but
    // never starts above 8.
    qreal y = std::max<qreal>(8, (height() - content) / 2);
    if (Warns()) {
        // a warning badge
        const QRectF badge(width() / 2.0 - 17, y - 8, 34, 34);
        p.setPen(Qt::NoPen);
        p.setBrush(kWarn);
        p.drawEllipse(badge);
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        // A white line and a dot draw an exclamation mark on the badge.
        p.drawLine(QPointF(badge.center().x(), badge.top() + 8), QPointF(badge.center().x(), badge.top() + 20));
        p.drawPoint(QPointF(badge.center().x(), badge.top() + 26));
        y += 36;
    }
    p.setFont(Theme::DesignFont(Warns() ? 20 : 23, true));
    p.setPen(ink);
    p.drawText(QRectF(10, y, width() - 20, 32), Qt::AlignCenter, Title());
    y += 34;
    p.setFont(Theme::DesignFont(SubtitleFontSize));
    p.setPen(Warns() ? kWarn : Theme::Muted);
    const QRectF sub(SubtitleMargin, y, width() - 2 * SubtitleMargin, subHeight);
    p.drawText(sub, Qt::AlignHCenter | Qt::AlignTop, subtitle);
    y += sub.height() + 14;
    if (dots)
        PaintDots(p, QPointF(width() / 2.0, y), 6, 9);
}

} // namespace qm
