/*
 * Keeps one card's editable texts apart from any window. LoadFromDB copies a stored row into the
 * fields and the number entry. GetState joins the fields into one comma text that serves as the
 * change snapshot. Store writes the fields back through TCardRows and then runs the sync writer.
 * The snapshot is retaken after a load and after each store that succeeds or is skipped, so
 * WasChanges compares the current texts with that last point.
 */
#include "records/cards/CardEditorState.h"
#include "core/DayNumber.h"
#include "core/script/CommaText.h"
#include "core/sync/SyncPartWriter.h"

namespace qm {

TCardEditorState::TCardEditorState(TSqliteConnection& db, TSyncWriter sync, TClock clock)
    : FCards(db), FSync(sync ? std::move(sync) : TSyncWriter(&CreateSyncDB)),
      FClock(clock ? std::move(clock) : TClock(&NowAsStamp))
{
    // A fresh editor shows the design caption as its label and snapshots it, so an untouched new
    // card reports no changes.
    FFields.CardName = QLatin1String(kLabelCaption);
    FStoredState = GetState();
}

void TCardEditorState::LoadFromDB()
{
    if (!FCard.IsNew()) {
        if (const auto card = FCards.Read(FCard.Id)) {
            FCard = *card;
            // The number goes through the entry first, which keeps at most 16 digits, so the field
            // shows it masked.
            FNumber.SetFromText(FCard.No);
            FFields.CardName = FCard.CardName;
            FFields.Issued = FCard.Issued;
            FFields.ProcBy = FCard.ProcBy;
            FFields.Brand = FCard.Brand;
            FFields.Name = FCard.Name;
            FFields.No = FNumber.Display();
            FFields.CVV = FCard.CVV;
            FFields.ExpDate = FCard.ExpDate;
            FFields.Note = FCard.Note;
        }
    }
    // Taken even for a new card or a missing row, so the snapshot matches whatever the fields now
    // hold.
    TakeSnapshot();
}

QString TCardEditorState::GetState() const
{
    return ToCommaText({FFields.Issued, FFields.ProcBy, FFields.CardName, FFields.Brand, FFields.Name, FFields.No,
                        FFields.CVV, FFields.ExpDate, FFields.Note});
}

bool TCardEditorState::CheckFields() const
{
    return !FFields.CardName.isEmpty() && FFields.CardName != QLatin1String(kLabelCaption);
}

bool TCardEditorState::Store(QString* error)
{
    // A missing or caption label writes nothing but counts as done: the snapshot is retaken, so
    // these texts stop counting as changes.
    if (!CheckFields()) {
        TakeSnapshot();
        return true;
    }
    TCardRecords card = FCard;
    card.CardName = FFields.CardName;
    card.Issued = FFields.Issued;
    card.ProcBy = FFields.ProcBy;
    card.Brand = FFields.Brand;
    card.Name = FFields.Name;
    card.No = TCardRows::StoredNumber(FFields.No);
    card.CVV = FFields.CVV;
    card.ExpDate = FFields.ExpDate;
    card.Note = FFields.Note;
    // On failure FCard and the snapshot keep their old values, and no sync part is written.
    if (!FCards.Store(card, FClock(), TCardRows::scAll, error))
        return false;
    FCard = card;
    TakeSnapshot();
    FSync();
    return true;
}

void TCardEditorState::Delete()
{
    // A new card has no row, so nothing is deleted.
    if (!FCard.IsNew())
        FCards.Delete(FCard.Id);
}

} // namespace qm
