/*
 * Computes where the paste panel's items lie, in design units 360 wide for the whole window.
 * PersonalItems and CardItems build the lists with width bounds and row ends. AvailableWidth turns
 * the panel's pixel share into design units. Place flows the visible items into rows and frames
 * the selected card together with its detail items.
 */
#include "bridge/browser/PasteLayout.h"
#include "records/cards/CardRecord.h"
#include "records/personal/PersonalInfo.h"

#include <algorithm>

namespace qm::PasteLayout {

qreal AvailableWidth(qreal clientWidth, qreal panelLeft)
{
    // A non-positive client width would divide by zero, so the panel gets no room at all.
    if (clientWidth <= 0)
        return 0;
    // Example: a 720-pixel client with the panel at 360 gives 360 * 360 / 720 - 30 = 150.
    return (clientWidth - panelLeft) * 360.0 / clientWidth - Margin - Margin;
}

TPastePlacement Place(const std::vector<TPasteItem>& items, qreal availableWidth)
{
    TPastePlacement out;
    out.Rects.resize(items.size());
    qreal x = Margin;
    qreal y = Margin;
    bool rowEmpty = true;
    int expanded = -1;
    qreal bottom = Margin;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TPasteItem& item = items[i];
        if (!item.Visible)
            continue;
        qreal left = availableWidth - (x - Margin);
        // On an empty row, an item too wide for what is left stays there at its MinWidth rather
        // than wrapping again.
        if (item.MinWidth > left && !rowEmpty) {
            x = Margin;
            y += RowPitch;
            left = availableWidth;
        }
        // Example with City (100 to 157.5): 150 left gives 150, 200 left gives 157.5, and 80 left
        // on an empty row gives 100.
        const qreal width = std::min<qreal>(std::max<qreal>(left, item.MinWidth), item.MaxWidth);
        out.Rects[i] = QRectF(x, y, width, ItemHeight);
        // Taken from the item's own row, so the fresh row opened after an IsLast item adds nothing
        // to ContentHeight unless an item lands on it.
        bottom = y + RowPitch;
        if (item.IsExpanded)
            expanded = int(i);
        if (item.IsLast) {
            x = Margin;
            y += RowPitch;
            rowEmpty = true;
        } else {
            x += width;
            rowEmpty = false;
        }
    }
    out.ContentHeight = bottom + Margin;
    if (expanded >= 0) {
        // around the card and the detail items that follow it
        QRectF area = out.Rects[std::size_t(expanded)];
        // The run ends at the first item that is not a card detail; hidden details within it are
        // skipped without ending it.
        for (std::size_t i = std::size_t(expanded) + 1; i < items.size(); ++i) {
            if (items[i].Kind != TPasteItem::pkCardDetail)
                break;
            if (items[i].Visible)
                area = area.united(out.Rects[i]);
        }
        // With pitch 40 and height 35 this is 2.5, so the frame reaches halfway to the
        // neighbouring rows and 7.5 out at each side.
        const qreal rowGap = (RowPitch - ItemHeight) / 2;
        out.Highlight = QRectF(area.left() - HighlightPad, area.top() - rowGap, area.width() + 2 * HighlightPad,
                               area.height() + 2 * rowGap);
    }
    return out;
}

namespace {
TPasteItem Item(const QString& hint, const QString& value, float minWidth, float maxWidth, bool isLast,
                TPasteItem::TKind kind = TPasteItem::pkPersonal)
{
    TPasteItem item;
    item.Kind = kind;
    item.Hint = hint;
    item.Value = value;
    item.MinWidth = minWidth;
    item.MaxWidth = maxWidth;
    item.IsLast = isLast;
    return item;
}
} // namespace

std::vector<TPasteItem> PersonalItems(const TPersonalInfo& info)
{
    const bool middle = !info.MiName.isEmpty();
    const float nameMax = middle ? 130.f : 157.5f;
    std::vector<TPasteItem> items{
        Item(QStringLiteral("First Name"), info.FirstName, 100, nameMax, false),
        Item(QStringLiteral("Middle Name"), info.MiName, 40, 40, false),
        Item(QStringLiteral("Last Name"), info.LastName, 100, nameMax, true),
        Item(QStringLiteral("Address"), info.Street, 100, 330, true),
        Item(QStringLiteral("City"), info.City, 100, 157.5f, false),
        Item(QStringLiteral("State"), info.State, 50, 60, false),
        Item(QStringLiteral("Zip"), info.Zip, 70, 82.5f, true),
        Item(QStringLiteral("Email"), info.Emails[0], 100, 157.5f, false),
        Item(QStringLiteral("#Tel"), info.Mobile, 100, 157.5f, true),
    };
    // The middle name is hidden rather than removed, so the list always has nine items at the same
    // indexes.
    items[1].Visible = middle;
    return items;
}

std::vector<TPasteItem> CardItems(const std::vector<TCardRecords>& cards, int selected)
{
    std::vector<TPasteItem> items;
    for (int i = 0; i < int(cards.size()); ++i) {
        const TCardRecords& c = cards[std::size_t(i)];
        QString hint = c.Issued.isEmpty() ? c.CardName : c.Issued;
        if (hint.isEmpty())
            hint = c.Brand.isEmpty() ? QStringLiteral("Card") : c.Brand;
        TPasteItem card = Item(hint, c.Name, 100, 330, true, TPasteItem::pkCard);
        card.Card = i;
        // Only the selected card is expanded and followed by its details, and each detail carries
        // the card's index.
        card.IsExpanded = i == selected;
        items.push_back(card);
        if (i != selected)
            continue;
        TPasteItem number = Item(QStringLiteral("Card #"), c.No, 100, 330, true, TPasteItem::pkCardDetail);
        TPasteItem cvv = Item(QStringLiteral("C V V #"), c.CVV, 100, 157.5f, false, TPasteItem::pkCardDetail);
        TPasteItem date = Item(QStringLiteral("Exp Date"), c.ExpDate, 100, 157.5f, true, TPasteItem::pkCardDetail);
        for (TPasteItem* d : {&number, &cvv, &date}) {
            d->Card = i;
            items.push_back(*d);
        }
    }
    return items;
}

} // namespace qm::PasteLayout
