#pragma once
#include <QList>
#include <QWidget>

namespace qm {

class TQMRectangle;

// A window's small menu over its content, under the top bar at the right
// edge (a window's settings menu): a white card of entries, each a
// TQMRectangle. It is sized to its entries' words and to the window when
// placed: its type the design's size at the page's scale, as wide as its
// longest line needs, never wider than the window less a margin, an entry
// broken between its words where the window is narrower, the type smaller
// where the window is too low for it. A line break in an entry's text
// stays.
class TOverlayMenu : public QWidget {
    Q_OBJECT
public:
    // window: the menu's parent; fontSize: the entries' type in design
    // units (scaled when placed).
    TOverlayMenu(QWidget* window, const QString& name, int fontSize);

    TQMRectangle* AddEntry(const QString& name, const QString& text);
    const QList<TQMRectangle*>& Entries() const { return FEntries; }
    int FontSize() const { return FFontSize; }

    // Sizes the menu at the page's scale and puts it at top, at the right
    // edge of its window.
    void Place(int top, qreal scale);

    static constexpr int MenuMargin = 8;   // around the entries, inside the menu
    static constexpr int WindowMargin = 8; // between the menu and the window's edges
    static constexpr int Spacing = 6;      // between the entries

private:
    int FFontSize;
    QList<TQMRectangle*> FEntries;
};

} // namespace qm
