#pragma once
#include "records/cards/CardFields.h"
#include "records/cards/CardRows.h"

#include <QString>
#include <functional>

namespace qm {

class TSqliteConnection;

// The texts of the single-card window, top to bottom. No is the number as
// displayed (through the mask).
struct TCardEditorFields {
    QString CardName;
    QString Issued;
    QString ProcBy;
    QString Brand;
    QString Name;
    QString No;
    QString CVV;
    QString ExpDate;
    QString Note;
};

// What the single-card window does, without the window: one card loaded by
// its ID (or a new one, ID -1), the change snapshot, and the store of every
// column the window edits. A card needs its own label (not the design
// caption) to be stored. A new card is inserted at position 0.
class TCardEditorState {
public:
    using TSyncWriter = std::function<bool()>;
    using TClock = std::function<double()>;

    static constexpr char kLabelCaption[] = "ID and Credit Cards"; // the label field's design text

    explicit TCardEditorState(TSqliteConnection& db, TSyncWriter sync = {}, TClock clock = {});

    TCardRecords& Card() { return FCard; }
    // Fills the card and the fields from the row Card().Id (nothing for a
    // new card), then takes the snapshot. Throws TSqlError.
    void LoadFromDB();
    TCardEditorFields& Fields() { return FFields; }
    const TCardEditorFields& Fields() const { return FFields; }
    TCardNumberEntry& Number() { return FNumber; }
    void RenderNumber() { FFields.No = FNumber.Display(); }

    QString GetState() const;
    bool CheckFields() const;
    bool WasChanges() const { return GetState() != FStoredState && CheckFields(); }
    void TakeSnapshot() { FStoredState = GetState(); }

    // Stores the fields (insert or update), writes a sync part and takes
    // the snapshot. False when the database refused: error receives the
    // message, the snapshot stays, no sync part is written. True without a
    // write when the label is missing.
    bool Store(QString* error = nullptr);
    // Deletes the loaded card (no sync part). Throws TSqlError.
    void Delete();

private:
    TCardRows FCards;
    TSyncWriter FSync;
    TClock FClock;
    TCardRecords FCard;
    TCardEditorFields FFields;
    TCardNumberEntry FNumber;
    QString FStoredState;
};

} // namespace qm
