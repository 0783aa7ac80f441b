/*
 * Holds the card list's logic apart from the window: the issuers read from the card rows, a
 * filtered copy for the search, the selected row, the inline editor's texts and a snapshot used to
 * detect a change. PrepareGrid rebuilds the list and empties the editor. EditSelected then loads
 * the selected card and takes a fresh snapshot, so save, undo, delete and restart call the two in
 * that order. Save writes through the card rows with the injected clock and runs the injected sync
 * writer only after a successful store.
 */
#include "records/cards/CardsListState.h"
#include "core/DayNumber.h"
#include "core/script/CommaText.h"
#include "core/sync/SyncPartWriter.h"

#include <QtMath>

namespace qm {

// An empty sync writer or clock falls back to CreateSyncDB and NowAsStamp, so tests can inject
// their own.
TCardsListState::TCardsListState(TSqliteConnection& db, TSyncWriter sync, TClock clock)
    : FCards(db), FSync(sync ? std::move(sync) : TSyncWriter(&CreateSyncDB)),
      FClock(clock ? std::move(clock) : TClock(&NowAsStamp))
{
    // The first snapshot is taken of the still empty editor.
    FStoredState = GetState();
}

bool TCardsListState::IsTap(const QPointF& press, const QPointF& release)
{
    // Each axis is checked on its own, so the tap area is a square: a press at (100,100) and a
    // release at (108,95) is a tap, but a release at (111,100) is not.
    return qAbs(release.x() - press.x()) <= TapDistance && qAbs(release.y() - press.y()) <= TapDistance;
}

void TCardsListState::ClearEditor()
{
    FFields = {};
    FNumber.Clear();
}

void TCardsListState::Forget()
{
    ClearEditor();
    FAll.clear();
    FRows.clear();
    FSearchText.clear();
    FSelected = -1;
    FInSearch = false;
    FNewCardState = false;
    FCanEdit = false;
    FCard = TCardRecords();
    FStoredState.clear();
}

void TCardsListState::PrepareGrid()
{
    FInSearch = false;
    FSearchText.clear();
    ClearEditor();
    FAll = FCards.ReadIssuers();
    FRows = FAll;
    // FAll keeps the whole list so a later search can filter it without another read.
    FSelected = FRows.empty() ? -1 : 0;
}

// Row 3 of a two-row list selects nothing (-1), as does -1.
void TCardsListState::Select(int row) { FSelected = row >= 0 && row < int(FRows.size()) ? row : -1; }

int TCardsListState::SelectedId() const { return FSelected < 0 ? -1 : FRows[size_t(FSelected)].Id; }

void TCardsListState::OpenSearch()
{
    FInSearch = true;
    FSearchText.clear();
    FAll = FCards.ReadIssuers(); // one decryption per card for the whole search
    Filter();
}

void TCardsListState::SearchChanged(const QString& text)
{
    if (!FInSearch)
        return;
    FSearchText = text;
    Filter();
}

void TCardsListState::Filter()
{
    FRows.clear();
    // An empty text leaves no rows, so an open search shows an empty list until something is
    // typed. Lowercase copies are compared, so "vis" finds "VISA Bank".
    if (!FSearchText.isEmpty()) {
        const QString needle = FSearchText.toLower();
        for (const TCardListEntry& e : FAll)
            if (e.Issued.toLower().contains(needle))
                FRows.push_back(e);
    }
    FSelected = FRows.empty() ? -1 : 0;
}

void TCardsListState::CloseSearch() { PrepareGrid(); }

void TCardsListState::LoadFields(const TCardRecords& card)
{
    // The number passes through the number entry, so the editor shows it as Display renders it.
    FNumber.SetFromText(card.No);
    FFields.Issued = card.Issued;
    FFields.ProcBy = card.ProcBy;
    FFields.Brand = card.Brand;
    FFields.Name = card.Name;
    FFields.No = FNumber.Display();
    FFields.CVV = card.CVV;
    FFields.ExpDate = card.ExpDate;
}

bool TCardsListState::EditSelected()
{
    const int id = SelectedId();
    if (id < 0)
        return false;
    const auto card = FCards.Read(id);
    if (!card)
        return false;
    FCanEdit = false;
    FNewCardState = false;
    FCard = *card;
    LoadFields(FCard);
    // The snapshot follows the load, so WasChanges stays false until a field differs from the
    // stored card.
    FStoredState = GetState();
    return true;
}

bool TCardsListState::StartEdit()
{
    if (FCard.IsNew() && !FNewCardState)
        return false; // no card loaded: nothing to edit
    FCanEdit = true;
    return true;
}

void TCardsListState::NewCard()
{
    FNewCardState = true;
    FSelected = -1;
    // the list again, with an empty editor; FCard keeps the Id and Pos of
    // the card shown last (the new card's position)
    PrepareGrid();
    // CanEdit is set after PrepareGrid. The snapshot is not retaken, so any named entry counts as
    // a change.
    FCanEdit = true;
}

void TCardsListState::Undo()
{
    // A new card is dropped by rebuilding the list. EditSelected then loads the first row, or for
    // a stored card the selected row as stored.
    if (FNewCardState)
        PrepareGrid();
    if (!EditSelected()) {
        // nothing left to show
        FNewCardState = false;
        FCanEdit = false;
        ClearEditor();
        FStoredState = GetState();
    }
}

void TCardsListState::Restart()
{
    FNewCardState = false;
    FCanEdit = false;
    PrepareGrid();
    // With an empty list, the snapshot is retaken of the cleared editor so nothing counts as
    // changed.
    if (!EditSelected())
        FStoredState = GetState();
}

QString TCardsListState::GetState() const
{
    // The seven texts in editor order, the number as displayed; a difference in any one of them
    // changes the snapshot.
    return ToCommaText({FFields.Issued, FFields.ProcBy, FFields.Brand, FFields.Name, FFields.No, FFields.CVV,
                        FFields.ExpDate});
}

TCardsListState::TSaveOutcome TCardsListState::Save(QString* error)
{
    if (!WasChanges())
        return soUnchanged;
    if (!FNewCardState && FCard.IsNew())
        return soUnchanged; // no card loaded and none begun: nothing to store
    TCardRecords card = FCard;
    card.Issued = FFields.Issued;
    card.ProcBy = FFields.ProcBy;
    card.Brand = FFields.Brand;
    card.Name = FFields.Name;
    // The displayed number is converted back by StoredNumber before storing.
    card.No = TCardRows::StoredNumber(FFields.No);
    card.CVV = FFields.CVV;
    card.ExpDate = FFields.ExpDate;
    // A new card gets Id -1 and no label or notes, but keeps FCard's Pos, the position of the card
    // shown last.
    if (FNewCardState) {
        card.Id = -1;
        card.CardName.clear();
        card.Note.clear();
    }
    // Only the scListFields columns are written. On failure it returns before PrepareGrid, so the
    // typed fields and the old snapshot stay.
    if (!FCards.Store(card, FClock(), TCardRows::scListFields, error))
        return soFailed;
    PrepareGrid();
    if (!EditSelected()) {
        FNewCardState = false;
        FCanEdit = false;
        FStoredState = GetState();
    }
    // Runs only after a stored card; its result is not checked.
    FSync();
    return soSaved;
}

int TCardsListState::DeleteTarget() const { return FNewCardState ? -1 : SelectedId(); }

void TCardsListState::DeleteCard(int id)
{
    FCards.Delete(id);
    PrepareGrid();
    if (!EditSelected()) {
        // the list is empty now: nothing left to show or to update
        const int pos = FCard.Pos;
        FCard = {};
        FCard.Pos = pos;
        FCanEdit = false;
        FStoredState = GetState();
    }
}

} // namespace qm
