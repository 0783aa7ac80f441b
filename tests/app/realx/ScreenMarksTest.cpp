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

namespace {

// Words laid out as a question window's label lays them out: wrapped and
// centred in its box, on a page shown at a scale.
QImage WithWords(QImage shot, const QString& text, qreal size, const QSizeF& box, qreal scale, const QPointF& at)
{
    QPainter p(&shot);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.setFont(Theme::DesignFont(size, true));
    p.setPen(Theme::Ink);
    p.drawText(QRectF(at, box), Qt::AlignCenter | Qt::TextWordWrap, text);
    return shot;
}

// The slide button's tab, with or without its arrow (shifted by `arrowShift`).
void PaintSlideTab(QPainter& p, bool arrow, const QPointF& arrowShift = {})
{
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(1.5, 1.5, 56, 32), QColor(255, 255, 255, 0x38));
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(QRectF(1.5, 1.5, 56, 32));
    if (!arrow)
        return;
    p.translate(arrowShift);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(20, 22), QPointF(29.5, 12), QPointF(39, 22)}));
}

QImage TabOnBar(bool arrow, const QPointF& arrowShift = {})
{
    QImage shot = Bar({96, 180}).copy(0, 90, 96, 70);
    QPainter p(&shot);
    p.translate(12, 10);
    p.scale(1.25, 1.25);
    PaintSlideTab(p, arrow, arrowShift);
    return shot;
}

} // namespace

TEST(ScreenMarksTest, WordsAreFoundAsTheirLabelLaysThemOut)
{
    const QString question = QStringLiteral("With None, anyone at this computer opens your vault without faces. Turn the "
                                            "face challenge off?");
    const QSizeF box(304, 120);
    const qreal scale = 1.82;
    const TMark words = TMark::OfWords(question, 19, true, Theme::Ink, box, Qt::AlignCenter | Qt::TextWordWrap);
    const QSize page(int(box.width() * scale) + 30, int(box.height() * scale) + 30);
    const QImage shown = WithWords(Card(page), question, 19, box, scale, {8, 8});
    EXPECT_GE(FindMark(shown, words, scale, Images()).Likeness, 0.75) << "the question as its label shows it";
    EXPECT_LT(FindMark(Card(page), words, scale, Images()).Likeness, 0.15) << "a label whose words do not show";
    const QImage other = WithWords(Card(page), QStringLiteral("Save Changes?"), 19, box, scale, {8, 8});
    EXPECT_LT(FindMark(other, words, scale, Images()).Likeness, 0.5) << "another question";
    // words wrapped at another width are other lines
    const QImage narrower = WithWords(Card(page), question, 19, QSizeF(200, 160), scale, {8, 8});
    EXPECT_LT(FindMark(narrower, words, scale, Images()).Likeness, 0.6) << "the question wrapped otherwise";
}

TEST(ScreenMarksTest, APartIsLookedForWhereTheDesignPutsItInTheWhole)
{
    const TMark tab = TMark::OfDrawing(QStringLiteral("the tab"), QSizeF(59, 35), [](QPainter& p) { PaintSlideTab(p, true); });
    const TMark arrow = TMark::OfDrawing(QStringLiteral("its arrow"), QSizeF(59, 35), [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(20, 22), QPointF(29.5, 12), QPointF(39, 22)}));
    });
    const struct {
        const char* Name;
        QImage Shot;
        double AtLeast;
        double Below;
    } cases[] = {
        {"the tab with its arrow", TabOnBar(true), 0.75, 1.01},
        {"the tab without its arrow", TabOnBar(false), 0, 0.15},
        {"the arrow 4 design pixels low in the tab", TabOnBar(true, {0, 4}), 0, 0.6},
        {"the arrow 5 design pixels to the side", TabOnBar(true, {5, 0}), 0, 0.6},
    };
    for (const auto& c : cases) {
        const TMarkFound whole = FindMark(c.Shot, tab, 1.25, Images());
        ASSERT_GE(whole.Likeness, 0.6) << c.Name << ": the tab itself is found";
        const TMarkFound part = FindPartAt(c.Shot, tab, whole, arrow, 2, Images());
        EXPECT_GE(part.Likeness, c.AtLeast) << c.Name;
        EXPECT_LT(part.Likeness, c.Below) << c.Name;
    }
}
