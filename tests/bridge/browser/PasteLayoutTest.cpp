/*
 * Checks the paste panel's layout rules without any window. AvailableWidth turns a window width
 * and the panel's left edge into the design-unit width left for items. PersonalItems and CardItems
 * build the item lists. Place lays items out from a 15-unit margin in 35-high rows stepping by 40,
 * wraps an item that does not fit, and never shrinks one below its minimum. The expected
 * rectangles are exact, so any change to margins, widths or wrapping shows here.
 */
#include "bridge/browser/PasteLayout.h"
#include "records/cards/CardRecord.h"
#include "records/personal/PersonalInfo.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Builds the person Ann Lee with the given middle name; an empty middle name leaves the middle
// item hidden.
TPersonalInfo Person(const QString& middle)
{
    TPersonalInfo info;
    info.FirstName = QStringLiteral("Ann");
    info.MiName = middle;
    info.LastName = QStringLiteral("Lee");
    return info;
}

// Each expected width fits (width − left) scaled to a 360-wide design and reduced by 30. So 360
// and 0 give 330, 360 and 130 give 200, and 720 and 360 give 360 × 360 / 720 − 30 = 150. A
// zero-width window gives 0, not a negative width.
TEST(PasteLayoutTest, AvailableWidthFollowsThePanelsLeftEdge)
{
    EXPECT_DOUBLE_EQ(PasteLayout::AvailableWidth(360, 0), 330);
    EXPECT_DOUBLE_EQ(PasteLayout::AvailableWidth(360, 130), 200);
    EXPECT_DOUBLE_EQ(PasteLayout::AvailableWidth(720, 360), 150); // design units, not pixels
    EXPECT_DOUBLE_EQ(PasteLayout::AvailableWidth(0, 0), 0);
}

TEST(PasteLayoutTest, PersonalItemsAreLaidOutInRows)
{
    struct TCase {
        const char* Name;
        QString Middle;
        qreal Left; // panel's left edge in a 360 wide window
        std::vector<QRectF> Want; // the nine items (empty: hidden)
    };
    // With a middle name, row one is 130 + 40 + 130 from x 15. Without one, the middle rect is
    // empty and the other two take 157.5 each. With the edge at 130, only 200 is left, so the last
    // name, the 157.5 item and the 60 + 82.5 pair each wrap. y then steps 15, 55, 95 up to 255.
    const TCase cases[] = {
        {"full width with a middle name", QStringLiteral("Q"), 0,
         {{15, 15, 130, 35}, {145, 15, 40, 35}, {185, 15, 130, 35},
          {15, 55, 330, 35},
          {15, 95, 157.5, 35}, {172.5, 95, 60, 35}, {232.5, 95, 82.5, 35},
          {15, 135, 157.5, 35}, {172.5, 135, 157.5, 35}}},
        {"full width without a middle name", QString(), 0,
         {{15, 15, 157.5, 35}, {}, {172.5, 15, 157.5, 35},
          {15, 55, 330, 35},
          {15, 95, 157.5, 35}, {172.5, 95, 60, 35}, {232.5, 95, 82.5, 35},
          {15, 135, 157.5, 35}, {172.5, 135, 157.5, 35}}},
        {"left edge at 130", QStringLiteral("Q"), 130,
         {{15, 15, 130, 35}, {145, 15, 40, 35}, {15, 55, 130, 35},
          {15, 95, 200, 35},
          {15, 135, 157.5, 35}, {15, 175, 60, 35}, {75, 175, 82.5, 35},
          {15, 215, 157.5, 35}, {15, 255, 157.5, 35}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto items = PasteLayout::PersonalItems(Person(c.Middle));
        ASSERT_EQ(items.size(), 9u);
        const TPastePlacement placed = PasteLayout::Place(items, PasteLayout::AvailableWidth(360, c.Left));
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(items[i].Hint.toStdString());
            EXPECT_EQ(placed.Rects[i], c.Want[i]);
        }
        EXPECT_TRUE(placed.Highlight.isEmpty());
    }
}

TEST(PasteLayoutTest, TheSelectedCardShowsItsDetailsInsideTheHighlight)
{
    std::vector<TCardRecords> cards(2);
    cards[0].Issued = QStringLiteral("First Bank");
    cards[0].Name = QStringLiteral("ANN LEE");
    cards[0].No = QStringLiteral("4111111111111111");
    cards[0].CVV = QStringLiteral("123");
    cards[0].ExpDate = QStringLiteral("09/29");
    cards[1].CardName = QStringLiteral("Travel");
    // Unselected, each card is a single item. A card with only CardName set uses it as its hint.
    auto items = PasteLayout::CardItems(cards, -1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Hint, QStringLiteral("Travel"));

    items = PasteLayout::CardItems(cards, 0);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].Hint, QStringLiteral("Card #"));
    EXPECT_EQ(items[1].Value, QStringLiteral("4111111111111111"));
    EXPECT_EQ(items[2].Hint, QStringLiteral("C V V #"));
    EXPECT_EQ(items[3].Hint, QStringLiteral("Exp Date"));
    // The highlight runs from x 15 − 7.5 = 7.5 with width 330 + 15 = 345, and from y 15 − 2.5 =
    // 12.5 to 130 + 2.5 = 132.5, a height of 120. It covers the selected card and its three
    // details and stops before the next card at y 135.
    const TPastePlacement placed = PasteLayout::Place(items, 330);
    EXPECT_EQ(placed.Rects[0], QRectF(15, 15, 330, 35));
    EXPECT_EQ(placed.Rects[1], QRectF(15, 55, 330, 35));
    EXPECT_EQ(placed.Rects[2], QRectF(15, 95, 157.5, 35));
    EXPECT_EQ(placed.Rects[3], QRectF(172.5, 95, 157.5, 35));
    EXPECT_EQ(placed.Rects[4], QRectF(15, 135, 330, 35));
    // 7.5 wider on each side, centred on the rows, over the details
    EXPECT_EQ(placed.Highlight, QRectF(7.5, 12.5, 345, 120));
}

TEST(PasteLayoutTest, AnItemNeverGoesBelowItsMinimumWidth)
{
    const auto items = PasteLayout::PersonalItems(Person(QString()));
    // At width 50 each item keeps its 100 minimum and takes a row of its own. The empty middle
    // name takes none, so items 0 and 2 land at y 15 and 55.
    const TPastePlacement placed = PasteLayout::Place(items, 50); // narrower than any item
    EXPECT_EQ(placed.Rects[0], QRectF(15, 15, 100, 35));
    EXPECT_EQ(placed.Rects[2], QRectF(15, 55, 100, 35)); // its own row
    EXPECT_GT(placed.ContentHeight, 300);
}

} // namespace
} // namespace qm
