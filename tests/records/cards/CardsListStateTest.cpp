/*
 * Tests the cards list state without a window. It loads rows with PrepareGrid, moves between view,
 * edit and new-card states, and saves or deletes through the fixture's database. Each test calls
 * PrepareGrid first, because the rows, the selection and the fields come from it. Select picks a
 * row and EditSelected loads that card into Fields; changes are allowed only after StartEdit or
 * NewCard. The sync callback given to the state counts its runs, which shows whether a save or
 * delete asked for a sync.
 */
#include "CardsFixture.h"
#include "records/cards/CardsListState.h"

using namespace qm;

namespace {

class CardsListStateTest : public test::TCardsTest {
protected:
    TCardsListState State()
    {
        // The callback reports success and counts each call in SyncRuns.
        return TCardsListState(Db(), [this] {
            ++SyncRuns;
            return true;
        });
    }
    static QStringList Issuers(const TCardsListState& s)
    {
        QStringList out;
        for (const TCardListEntry& e : s.Rows())
            out << e.Issued;
        return out;
    }
    int SyncRuns = 0;
};

TEST_F(CardsListStateTest, AnEmptyTableShowsNothingAndSavesNothing)
{
    TCardsListState s = State();
    s.PrepareGrid();
    EXPECT_TRUE(s.Rows().empty());
    EXPECT_EQ(s.SelectedRow(), -1);
    // With no rows, loading the selection fails and there is nothing to edit, so anything put in
    // Fields saves as soUnchanged.
    EXPECT_FALSE(s.EditSelected());
    EXPECT_FALSE(s.StartEdit()); // no card loaded and none begun
    s.Fields().Name = QStringLiteral("Typed anyway");
    EXPECT_EQ(s.Save(), TCardsListState::soUnchanged);
    EXPECT_EQ(CardCount(), 0);
    EXPECT_EQ(SyncRuns, 0);
}

TEST_F(CardsListStateTest, EditThenSaveUpdatesTheSelectedCardAndShowsTheFirstRow)
{
    const int a = AddCard(QStringLiteral("Alpha"), 0);
    const int b = AddCard(QStringLiteral("Beta"), 1);
    TCardsListState s = State();
    s.PrepareGrid();
    s.Select(1);
    ASSERT_TRUE(s.EditSelected());
    EXPECT_EQ(s.Fields().Issued, QStringLiteral("Beta"));
    EXPECT_EQ(s.Fields().No, QStringLiteral("4111 1111 1111 1111"));
    // Loading a card leaves it in view state; StartEdit is needed before CanEdit is true.
    EXPECT_FALSE(s.CanEdit());
    ASSERT_TRUE(s.StartEdit());
    s.Fields().CVV = QStringLiteral("777");
    EXPECT_TRUE(s.WasChanges());
    EXPECT_EQ(s.Save(), TCardsListState::soSaved);
    EXPECT_EQ(Card(b).CVV, QStringLiteral("777"));
    EXPECT_EQ(Card(b).Pos, 1);
    // A successful save reloads the list and shows the first row, card a, in view state rather
    // than the card just saved; the sync ran once.
    EXPECT_EQ(s.SelectedRow(), 0); // the first row, in view state
    EXPECT_EQ(s.Card().Id, a);
    EXPECT_FALSE(s.CanEdit());
    EXPECT_FALSE(s.WasChanges());
    EXPECT_EQ(SyncRuns, 1);
}

TEST_F(CardsListStateTest, NoNameOrNoChangeSavesNothing)
{
    AddCard(QStringLiteral("Alpha"));
    TCardsListState s = State();
    s.PrepareGrid();
    s.EditSelected();
    s.StartEdit();
    EXPECT_EQ(s.Save(), TCardsListState::soUnchanged);
    // A cleared name does not count as a change, so neither an unchanged card nor a nameless one
    // is stored, and no sync runs.
    s.Fields().Name.clear();
    EXPECT_FALSE(s.WasChanges());
    EXPECT_EQ(s.Save(), TCardsListState::soUnchanged);
    EXPECT_EQ(Card(1).Name, QStringLiteral("Holder"));
    EXPECT_EQ(SyncRuns, 0);
}

TEST_F(CardsListStateTest, ANewCardTakesThePositionOfTheCardShownLast)
{
    const struct {
        bool ShowFirst;
        int ExpectedPos;
    } cases[] = {{true, 3}, {false, 0}};
    // With ShowFirst the card at Pos 3 was shown, so the new card takes 3; with nothing shown it
    // takes 0.
    for (const auto& c : cases) {
        // Each case starts from an empty table, so MAX(ID) finds this case's new card.
        Db().Exec(QStringLiteral("DELETE FROM CARDS"));
        AddCard(QStringLiteral("At three"), 3);
        TCardsListState s = State();
        s.PrepareGrid();
        if (c.ShowFirst)
            s.EditSelected();
        s.NewCard();
        EXPECT_TRUE(s.NewCardState());
        EXPECT_TRUE(s.CanEdit());
        EXPECT_TRUE(s.Fields().Issued.isEmpty());
        s.Fields().Issued = QStringLiteral("New one");
        s.Fields().Name = QStringLiteral("Holder");
        EXPECT_EQ(s.Save(), TCardsListState::soSaved);
        const auto pos = Db().QueryValue(QStringLiteral("SELECT POS FROM CARDS WHERE ID = (SELECT MAX(ID) FROM CARDS)"));
        EXPECT_EQ(pos.toInt(), c.ExpectedPos) << c.ShowFirst;
        EXPECT_FALSE(s.NewCardState());
    }
}

TEST_F(CardsListStateTest, ANewCardStoresEmptyLabelAndNotes)
{
    TCardsListState s = State();
    s.PrepareGrid();
    s.NewCard();
    s.Fields().Name = QStringLiteral("Holder");
    ASSERT_EQ(s.Save(), TCardsListState::soSaved);
    // Rows joins the columns with '|': label and note come back empty, and UNICKID is 32
    // characters, made at insert.
    EXPECT_EQ(test::Rows(Db(), QStringLiteral("SELECT CARDNAME, Note, length(UNICKID) FROM CARDS")),
              QStringList{QStringLiteral("||32")});
}

TEST_F(CardsListStateTest, DeleteWhileNewDropsTheNewCardOnly)
{
    AddCard(QStringLiteral("Alpha"));
    TCardsListState s = State();
    s.PrepareGrid();
    s.EditSelected();
    s.NewCard();
    s.Fields().Name = QStringLiteral("Unsaved");
    // While a new card is being typed there is no stored card to delete, so the target is -1; Undo
    // returns to the card shown before.
    EXPECT_EQ(s.DeleteTarget(), -1);
    s.Undo();
    EXPECT_FALSE(s.NewCardState());
    EXPECT_EQ(s.Fields().Issued, QStringLiteral("Alpha"));
    EXPECT_EQ(CardCount(), 1);
}

TEST_F(CardsListStateTest, DeleteRemovesTheSelectedCardAndWritesNoSyncPart)
{
    AddCard(QStringLiteral("Alpha"), 0);
    const int b = AddCard(QStringLiteral("Beta"), 1);
    TCardsListState s = State();
    s.PrepareGrid();
    s.Select(1);
    s.EditSelected();
    ASSERT_EQ(s.DeleteTarget(), b);
    // Deleting reloads the list and loads the remaining card into Fields, and no sync runs.
    s.DeleteCard(b);
    EXPECT_EQ(CardCount(), 1);
    EXPECT_EQ(Issuers(s), QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(s.Fields().Issued, QStringLiteral("Alpha"));
    EXPECT_EQ(SyncRuns, 0);
}

TEST_F(CardsListStateTest, SearchIgnoresCaseAndAnEmptyTextShowsNothing)
{
    AddCard(QStringLiteral("FIRST NATIONAL"), 0);
    AddCard(QStringLiteral("Credit Union"), 1);
    AddCard(QStringLiteral("national savings"), 2);
    TCardsListState s = State();
    s.PrepareGrid();
    // Opening search empties the rows until text is given, and empty text keeps them empty.
    s.OpenSearch();
    EXPECT_TRUE(s.InSearch());
    EXPECT_TRUE(s.Rows().empty());
    const struct {
        const char* Text;
        QStringList Found;
    } cases[] = {
        {"nation", {"FIRST NATIONAL", "national savings"}},
        {"ST NAT", {"FIRST NATIONAL"}},
        {"union", {"Credit Union"}},
        {"", {}},
        {"nothing", {}},
    };
    // "ST NAT" shows that matching works on any substring, across the blank, not only on word
    // starts.
    for (const auto& c : cases) {
        s.SearchChanged(QLatin1String(c.Text));
        EXPECT_EQ(Issuers(s), c.Found) << c.Text;
    }
    s.CloseSearch();
    EXPECT_FALSE(s.InSearch());
    EXPECT_EQ(s.Rows().size(), 3u);
}

TEST_F(CardsListStateTest, TapsMoveAtMostTenUnits)
{
    // Each axis may move up to 10 on its own: (110, 110) is about 14 units away yet still a tap,
    // while 11 on a single axis is not.
    EXPECT_TRUE(TCardsListState::IsTap({100, 100}, {110, 110}));
    EXPECT_TRUE(TCardsListState::IsTap({100, 100}, {90, 90}));
    EXPECT_FALSE(TCardsListState::IsTap({100, 100}, {111, 100}));
    EXPECT_FALSE(TCardsListState::IsTap({100, 100}, {100, 89}));
}

TEST_F(CardsListStateTest, ARefusedSaveKeepsTheTypedValuesAndTheOldSnapshot)
{
    const int a = AddCard(QStringLiteral("Alpha"));
    TCardsListState s = State();
    s.PrepareGrid();
    s.EditSelected();
    s.StartEdit();
    RefuseCardWrites();
    s.Fields().Issued = QStringLiteral("Typed issuer");
    QString error;
    // A refused write returns soFailed and puts the database message in error, with the card
    // number kept out of it.
    EXPECT_EQ(s.Save(&error), TCardsListState::soFailed);
    EXPECT_TRUE(error.contains(QStringLiteral("cards are read-only here"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("4111")));
    EXPECT_EQ(s.Fields().Issued, QStringLiteral("Typed issuer"));
    // Fields and the snapshot stay as they were, so the typed issuer still counts as an unsaved
    // change and editing goes on.
    EXPECT_TRUE(s.WasChanges()); // still unsaved
    EXPECT_TRUE(s.CanEdit());
    EXPECT_EQ(Card(a).Issued, QStringLiteral("Alpha"));
    EXPECT_EQ(SyncRuns, 0);
}

TEST_F(CardsListStateTest, ACardDeletedElsewhereIsNotReportedAsSaved)
{
    const int a = AddCard(QStringLiteral("Alpha"));
    TCardsListState s = State();
    s.PrepareGrid();
    s.EditSelected();
    s.StartEdit();
    // The card is removed behind the state's back, so the later save matches no row; that is
    // reported as soFailed with a reason, not as saved.
    TCardRows(Db()).Delete(a);
    s.Fields().CVV = QStringLiteral("999");
    QString error;
    EXPECT_EQ(s.Save(&error), TCardsListState::soFailed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(SyncRuns, 0);
}

} // namespace
