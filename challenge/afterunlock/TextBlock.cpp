/*
 * Implements a scaled block of named text lines and the after-unlock bottom bar. TTextBlock keeps
 * its line boxes in design units; Place stores a scale and sizes the widget to the design size
 * times that scale, and paintEvent scales the painter by the same factor, so boxes land on the
 * right pixels. Every change to the lines refreshes the accessible name. TBottomBar paints the
 * shared bar background and repositions its title picture through AfterUnlockLayout::BarTitle
 * whenever it is resized or the slide button moves.
 */
#include "challenge/afterunlock/TextBlock.h"
#include "challenge/afterunlock/AfterUnlockLayout.h"
#include "challenge/afterunlock/PictureBox.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

namespace qm {

TTextBlock::TTextBlock(QWidget* parent, const QSizeF& designSize)
    : QWidget(parent), FDesign(designSize)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(designSize.toSize());
}

void TTextBlock::AddLine(const TLine& line)
{
    // Lines paint in insertion order, so later ones draw over earlier ones where boxes overlap; a
    // repeated name is kept, but Line, Text and SetText only reach the first.
    FLines.push_back(line);
    UpdateAccessibleText();
    update();
}

void TTextBlock::UpdateAccessibleText()
{
    // the painted lines, as a screen reader (or a test) reads them
    QStringList texts;
    for (const auto& l : FLines)
        if (!l.Text.isEmpty())
            texts << l.Text;
    setAccessibleName(texts.join(QLatin1Char('\n')));
}

// The pointer points into a std::vector, so a later AddLine may reallocate and leave it dangling.
TTextBlock::TLine* TTextBlock::Line(const QString& name)
{
    for (auto& l : FLines)
        if (l.Name == name)
            return &l;
    return nullptr;
}

QString TTextBlock::Text(const QString& name) const
{
    for (const auto& l : FLines)
        if (l.Name == name)
            return l.Text;
    return {};
}

void TTextBlock::SetText(const QString& name, const QString& text)
{
    // An unknown name changes nothing and schedules no repaint.
    if (TLine* l = Line(name)) {
        l->Text = text;
        UpdateAccessibleText();
        update();
    }
}

qreal TTextBlock::NeededHeight(const QString& name) const
{
    for (const auto& l : FLines)
        if (l.Name == name) {
            if (l.Text.isEmpty())
                return 0;
            const QFontMetricsF fm(Theme::DesignFont(l.Size));
            // The 100000-unit-tall box keeps the height from being clipped, so only the box width
            // limits wrapping; the result is in design units, not pixels.
            return fm.boundingRect(QRectF(0, 0, l.Box.width(), 100000), Qt::TextWordWrap | Qt::AlignHCenter, l.Text)
                .height();
        }
    return 0;
}

void TTextBlock::Place(qreal scale, const QPointF& position)
{
    FScale = scale;
    // Design size times scale, rounded outward to whole pixels: a 300 by 120 design at scale 1.5
    // placed at (10, 20) covers 450 by 180 from there.
    setGeometry(QRectF(position, FDesign * scale).toAlignedRect());
    update();
}

void TTextBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // After this scale, painting happens in design units, so the boxes and font sizes match the
    // geometry that Place set.
    p.scale(FScale, FScale);
    for (const auto& l : FLines) {
        const bool big = l.Size >= 30;
        p.setFont(Theme::DesignFont(l.Size, big));
        // Wrapped lines start at the top of their box; single lines are centred vertically in it.
        const int flags = Qt::AlignHCenter | (l.Wrap ? Qt::AlignTop | Qt::TextWordWrap : Qt::AlignVCenter);
        if (l.Shadow) {
            // The shadow is drawn first, one design unit down and to the right, so the coloured
            // text covers all of it except that offset edge.
            p.setPen(QColor(0x44, 0x44, 0x44, 0xE6));
            p.drawText(l.Box.translated(1, 1), flags, l.Text);
        }
        p.setPen(l.Color);
        QRectF box = l.Box;
        if (l.Wrap)
            box.setHeight(std::max(box.height(), FDesign.height() - box.top()));
        p.drawText(box, flags, l.Text);
    }
}

TBottomBar::TBottomBar(QWidget* parent)
    : QWidget(parent)
    , FTitle(new TPictureBox(this))
{
    FTitle->setObjectName(QStringLiteral("ArfterUnlockBGImage"));
    FTitle->SetImage(MainBitmaps::Get(mbTopTitle));
}

QWidget* TBottomBar::Title() const { return FTitle; }

void TBottomBar::SetButtonLeft(qreal left)
{
    FButtonLeft = left;
    PlaceTitle();
}

void TBottomBar::PlaceTitle()
{
    const QRectF place =
        AfterUnlockLayout::BarTitle(QSizeF(FTitle->Image().size()), width(), height(), FButtonLeft);
    // An empty rect from the layout hides the title instead of drawing it squeezed next to the
    // button.
    FTitle->setGeometry(place.toRect());
    FTitle->setVisible(!place.isEmpty());
}

void TBottomBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The title is placed after the base handler has run, so it uses the new width and height.
    PlaceTitle();
}

void TBottomBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBarBackground(p, rect());
}

} // namespace qm
