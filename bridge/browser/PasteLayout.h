#pragma once
#include <QRectF>
#include <QString>
#include <vector>

namespace qm {

struct TCardRecords;
struct TPersonalInfo;

// One item of the paste panel's lists: a rectangle with a hint and a value.
struct TPasteItem {
    enum TKind { pkPersonal, pkCard, pkCardDetail };
    TKind Kind = pkPersonal;
    QString Hint;
    QString Value;
    float MinWidth = 100;   // design units
    float MaxWidth = 157.5f;
    bool IsLast = false;    // the row ends after this item
    bool Visible = true;
    bool IsExpanded = false; // the selected card
    int Card = -1;           // pkCard, pkCardDetail: index into the card list
};

// Where the shown items lie, in design units of the panel (360 wide for
// the whole window), and the highlight around the selected card.
struct TPastePlacement {
    std::vector<QRectF> Rects; // one per item; empty for a hidden item
    QRectF Highlight;          // empty without a selected card
    qreal ContentHeight = 0;   // bottom of the last row plus the margin
};

namespace PasteLayout {

constexpr qreal Margin = 15;      // left and top
constexpr qreal RowPitch = 40;    // rows lie this far apart
constexpr qreal ItemHeight = 35;  // an item's own height within its row
constexpr qreal HighlightPad = 7.5;

// The design width left for the rows: (clientWidth - panelLeft) * 360 /
// clientWidth - 15 - 15.
qreal AvailableWidth(qreal clientWidth, qreal panelLeft);

// Places the visible items in list order, rows 40 apart from 15 below the
// top and 15 from the left: an item whose MinWidth exceeds what is left of
// a non-empty row starts a new row; its width is what is left, at least
// MinWidth and at most MaxWidth; after an IsLast item a new row begins.
TPastePlacement Place(const std::vector<TPasteItem>& items, qreal availableWidth);

// The nine personal items, values from the personal information: First
// Name, Middle Name (hidden when empty), Last Name, Address, City, State,
// Zip, Email, #Tel. First and last name reach 130 wide while the middle
// name is shown, else 157.5.
std::vector<TPasteItem> PersonalItems(const TPersonalInfo& info);

// The card list: one item per card (its issuer, or its own name, as the
// hint, the name on the card as the value); after the selected card (-1
// none) its three detail items "Card #", "C V V #" and "Exp Date".
std::vector<TPasteItem> CardItems(const std::vector<TCardRecords>& cards, int selected);

} // namespace PasteLayout
} // namespace qm
