/*
 * Builds a white card menu that floats over its parent window, with entries stacked in one column.
 * The constructor styles the card and leaves it hidden. AddEntry appends a bold, word-wrapped
 * TQMRectangle to both the layout and FEntries. Place runs once all entries exist: it shrinks the
 * type one point at a time until the card fits below top, then fixes every entry's height and the
 * card's size. Finally it moves the card against the window's right edge.
 */
#include "core/ui/OverlayMenu.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"

#include <QFontMetrics>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace qm {

TOverlayMenu::TOverlayMenu(QWidget* window, const QString& name, int fontSize)
    : QWidget(window)
    , FFontSize(fontSize)
{
    setObjectName(name);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#%1{background:white;border:2px solid %2;border-radius:8px;}")
                      .arg(name, Theme::Css(Theme::Outline)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(MenuMargin, MenuMargin, MenuMargin, MenuMargin);
    column->setSpacing(Spacing);
    // The menu starts hidden; neither AddEntry nor Place shows it, so the caller must.
    hide();
}

TQMRectangle* TOverlayMenu::AddEntry(const QString& name, const QString& text)
{
    auto* b = new TQMRectangle(this, text);
    b->setObjectName(name);
    b->SetFill(Theme::Hover);
    b->SetTextColor(Theme::Ink);
    b->setFont(Theme::DesignFont(FFontSize, true));
    b->SetWordWrap(true);
    layout()->addWidget(b);
    FEntries << b;
    return b;
}

void TOverlayMenu::Place(int top, qreal scale)
{
    const QWidget* window = parentWidget();
    const int roomBelow = window->height() - top - WindowMargin;
    if (scale <= 0)
        scale = 1.0;
    const int minHeight = qRound(40 * scale);
    // Starts at the design size times the scale and drops one point per pass. The loop has no exit
    // condition of its own and ends only at the break below, which the size floor of 9 always
    // reaches. For example, fontSize 14 at scale 1.5 tries 21, then 20, and so on.
    for (int size = qRound(FFontSize * scale);; --size) {
        const QFont font = Theme::DesignFont(size, true);
        const QFontMetrics fm(font);
        int widest = 0;
        for (const TQMRectangle* b : FEntries)
            for (const QString& line : b->text().split(QLatin1Char('\n')))
                widest = std::max(widest, fm.horizontalAdvance(line));
        // a pixel to spare for the caption's rounding
        const int wanted = widest + 1 + 2 * TQMRectangle::TextMargin + 3 + 2 * MenuMargin;
        // Width is the longest line plus margins, clamped to at least 100 and at most the window
        // less both margins. For example, a widest line of 120 gives 120+1+32+3+16 = 172.
        const int menuWidth = std::max(100, std::min(wanted, window->width() - 2 * WindowMargin));
        const int room = TQMRectangle::TextRoom(menuWidth - 2 * MenuMargin);
        int menuHeight = 2 * MenuMargin + Spacing * int(FEntries.size() - 1);
        std::vector<int> heights;
        for (const TQMRectangle* b : FEntries) {
            const int text = fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, b->text()).height();
            // Each entry gets its wrapped text height plus 18, as in TQMRectangle::sizeHint, and
            // never less than 40 scaled.
            heights.push_back(std::max(minHeight, text + 18));
            menuHeight += heights.back();
        }
        // Accepts the first size whose card fits below top. At 9 points it accepts the size even
        // if the card still overflows.
        if (menuHeight <= roomBelow || size <= 9) {
            for (std::size_t i = 0; i < heights.size(); ++i) {
                FEntries[qsizetype(i)]->setFont(font);
                FEntries[qsizetype(i)]->setFixedHeight(heights[i]);
            }
            setFixedSize(menuWidth, menuHeight);
            break;
        }
    }
    // The x position keeps WindowMargin between the card's right side and the window's edge.
    move(window->width() - width() - WindowMargin, top);
}

} // namespace qm
