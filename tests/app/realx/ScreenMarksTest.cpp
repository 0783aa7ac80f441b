// The real-X tests' reading of what a control shows, on pictures made here:
// a mark drawn as a window draws it is found, and a blank place or another
// picture is not.
#include "ScreenMarks.h"
#include "TempHome.h"
#include "core/ui/Theme.h"

#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

QString Images() { return BinaryDir() + QStringLiteral("/bin/images"); }

// A stretch of the top bar: its blue, darker towards the bottom.
QImage Bar(const QSize& size)
{
    QImage bar(size, QImage::Format_RGB32);
    QPainter p(&bar);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0x1A, 0x6E, 0xA0));
    g.setColorAt(1, QColor(0x04, 0x4A, 0x78));
    p.fillRect(bar.rect(), g);
    return bar;
}

// A picture of images/ as a click area shows it: drawn from twice its size
// into its place.
QImage WithPicture(QImage shot, const QString& picture, const QRect& place)
{
    QImageReader reader(Images() + QLatin1Char('/') + picture);
    reader.setScaledSize(place.size() * 2);
    reader.setBackgroundColor(Qt::transparent);
    QPainter p(&shot);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(place), reader.read());
    return shot;
}

// A caption as a page shown at a scale draws it.
QImage WithText(QImage shot, const QString& text, qreal size, qreal scale, const QPointF& at)
{
    QPainter p(&shot);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.setFont(Theme::DesignFont(size, true));
    p.setPen(Theme::Ink);
    p.drawText(at, text);
    return shot;
}

// A white tab with an arrow, thick: at twice its size it covers more of
// the bar than any one shade of the bar's gradient does.
void PaintTab(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.drawRoundedRect(QRectF(1.5, 1.5, 56, 32), 8, 8);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(20, 22), QPointF(29.5, 12), QPointF(39, 22)}));
}

QImage WithTab(QImage shot, const QPointF& at, qreal scale)
{
    QPainter p(&shot);
    p.translate(at);
    p.scale(scale, scale);
    PaintTab(p);
    return shot;
}

// A round green button with the white check, twice its size, on a page of
// light shades that cover more of the shot than the button.
QImage CheckButtonOnPage()
{
    QImage shot(QSize(150, 150), QImage::Format_RGB32);
    QPainter p(&shot);
    QLinearGradient g(0, 0, 0, 150);
    g.setColorAt(0, QColor(0xF2, 0xF7, 0xFB));
    g.setColorAt(1, QColor(0xE3, 0xEE, 0xF5));
    p.fillRect(shot.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x23, 0xB1, 0x8C));
    p.drawEllipse(QRectF(35, 35, 80, 80));
    p.end();
    return WithPicture(shot, QStringLiteral("check.svg"), {49, 49, 52, 52});
}

QImage Card(const QSize& size)
{
    QImage card(size, QImage::Format_RGB32);
    card.fill(Qt::white);
    return card;
}

struct TCase {
    const char* Name;
    QImage Shot;
    TMark Mark;
    qreal Scale;
    double AtLeast;
    double Below;
};

} // namespace

TEST(ScreenMarksTest, AMarkIsFoundWhereItIsDrawnAndNowhereElse)
{
    const TMark gear = TMark::OfPicture(QStringLiteral("the gear"), QStringLiteral("settings.svg"), QSizeF(24, 24));
    const TMark places = TMark::OfText(QStringLiteral("Places"), 15, true, Theme::Ink);
    const TMark tab = TMark::OfDrawing(QStringLiteral("the tab"), QSizeF(59, 35), PaintTab);
    const TMark check = TMark::OfPicture(QStringLiteral("the check mark"), QStringLiteral("check.svg"), QSizeF(26, 26));
    const TCase cases[] = {
        {"the gear on the bar", WithPicture(Bar({56, 108}), QStringLiteral("settings.svg"), {16, 42, 24, 24}), gear, 1,
         0.75, 1.01},
        {"the bar without it", Bar({56, 108}), gear, 1, 0, 0.15},
        {"the help sign in its place", WithPicture(Bar({56, 108}), QStringLiteral("help-small.svg"), {16, 42, 24, 24}),
         gear, 1, 0, 0.5},
        {"a caption of a scaled page", WithText(Card({220, 200}), QStringLiteral("Places"), 15, 1.46, {40, 110}), places,
         1.46, 0.75, 1.01},
        {"another caption there", WithText(Card({220, 200}), QStringLiteral("Support"), 15, 1.46, {40, 110}), places,
         1.46, 0, 0.5},
        {"a thick white mark twice as large on the bar", WithTab(Bar({134, 180}).copy(0, 90, 134, 86), {8, 8}, 2), tab, 2,
         0.75, 1.01},
        {"the bar without the thick mark", Bar({134, 180}).copy(0, 90, 134, 86), tab, 2, 0, 0.15},
        {"a white mark on a button of its own colour on a light page", CheckButtonOnPage(), check, 2, 0.75, 1.01},
    };
    for (const TCase& c : cases) {
        const TMarkFound found = FindMark(c.Shot, c.Mark, c.Scale, Images());
        EXPECT_GE(found.Likeness, c.AtLeast) << c.Name;
        EXPECT_LT(found.Likeness, c.Below) << c.Name;
    }
}
