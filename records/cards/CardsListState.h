#pragma once
#include "records/cards/CardFields.h"
#include "records/cards/CardRows.h"

#include <QPointF>
#include <QString>
#include <functional>
#include <vector>

namespace qm {

class TSqliteConnection;

// The texts of the card list's inline editor, top to bottom. No is the
// number as displayed (through the mask).
struct TCardListFields {
    QString Issued;
    QString ProcBy;
    QString Brand;
    QString Name;
    QString No;
    QString CVV;
    QString ExpDate;
    bool operator==(const TCardListFields&) const = default;
};

// What the card list does, without the window: the list of decrypted
// issuers (read once per list build; the search filters that copy), the
// selected row, the editor's three states (view: a stored card loaded,
// edit: after the edit button, new: after the add button), the change
// snapshot and the store.
//
// Saving a card: nothing happens without a change or without a name. A new
// card is inserted at the position of the card shown last (0 when none was
// shown); a stored card is updated in the columns the list edits (its label
// and notes stay). After a save the list is rebuilt, its first row loaded
// in view state, and a sync part written. When the database refuses, the
// typed values and the old snapshot stay, nothing follows, and the error
// comes back for the window to show (it never holds a card value).
class TCardsListState {
public:
    using TSyncWriter = std::function<bool()>;
    using TClock = std::function<double()>; // now as a stamp (NowAsStamp)

    static constexpr qreal TapDistance = 10; // a press and release at most this far apart is a tap

    // sync: run after a save (default CreateSyncDB); clock: default now.
    explicit TCardsListState(TSqliteConnection& db, TSyncWriter sync = {}, TClock clock = {});

    // ---- the list -----------------------------------------------------------
    // Leaves the search, empties the editor, rebuilds the list from the
    // database and selects its first row. Throws TSqlError.
    void PrepareGrid();
    const std::vector<TCardListEntry>& Rows() const { return FRows; }
    int SelectedRow() const { return FSelected; } // -1: none
    void Select(int row);                          // -1 or outside: none
    int SelectedId() const;                        // -1: none
    // Whether a press and a release (absolute points) make a tap.
    static bool IsTap(const QPointF& press, const QPointF& release);

    // ---- search -------------------------------------------------------------
    // Opens the search: the list empties until text is typed.
    void OpenSearch();
    // The rows whose issuer contains the text, case ignored; none for an
    // empty text.
    void SearchChanged(const QString& text);
    // Closes the search and rebuilds the full list.
    void CloseSearch();
    bool InSearch() const { return FInSearch; }

    // ---- the editor -----------------------------------------------------------
    // Loads the selected row's card in view state; false (nothing changes)
    // with no selected row or when the row is gone. Throws TSqlError.
    bool EditSelected();
    // The edit button: editing starts when a card is loaded (or a new one
    // begun); false when there is nothing to edit.
    bool StartEdit();
    // The add button: an empty editor for a new card (no row highlighted).
    void NewCard();
    // Undo: back to the selected card as stored (a new card is dropped).
    void Undo();
    // A new showing of the window: the full list, its first card in view
    // state, whatever the last showing left (a new card begun, editing).
    // Throws TSqlError.
    void Restart();

    TCardListFields& Fields() { return FFields; }
    const TCardListFields& Fields() const { return FFields; }
    TCardNumberEntry& Number() { return FNumber; }
    // Puts the held number through the mask into Fields().No.
    void RenderNumber() { FFields.No = FNumber.Display(); }

    const TCardRecords& Card() const { return FCard; }
    bool NewCardState() const { return FNewCardState; }
    bool CanEdit() const { return FCanEdit; }

    // The change snapshot: comma text of the seven field texts.
    QString GetState() const;
    bool CheckFields() const { return !FFields.Name.isEmpty(); }
    bool WasChanges() const { return GetState() != FStoredState && CheckFields(); }

    enum TSaveOutcome {
        soUnchanged, // nothing changed or no name: nothing written
        soSaved,     // stored; the list rebuilt, its first card loaded
        soFailed     // not stored; the editor keeps its values
    };
    // error receives the message for the user on soFailed.
    TSaveOutcome Save(QString* error = nullptr);

    // The card a delete would remove: -1 when there is none (no row, or a
    // new card being entered: Delete then only drops it).
    int DeleteTarget() const;
    // Deletes the row (no sync part), rebuilds the list and loads its first
    // card. Throws TSqlError.
    void DeleteCard(int id);

    // The window's showing ended: every decrypted value it held (the
    // issuers of the list, the card in the editor, the held number, the
    // snapshot) is dropped. The next showing loads anew (Restart).
    void Forget();

private:
    void ClearEditor();
    void LoadFields(const TCardRecords& card);
    void Filter();

    TCardRows FCards;
    TSyncWriter FSync;
    TClock FClock;
    std::vector<TCardListEntry> FAll;  // every card, issuers decrypted at the last build
    std::vector<TCardListEntry> FRows; // the rows shown
    QString FSearchText;
    int FSelected = -1;
    bool FInSearch = false;
    bool FNewCardState = false;
    bool FCanEdit = false;
    TCardRecords FCard; // Id and Pos of the card shown last
    TCardListFields FFields;
    TCardNumberEntry FNumber;
    QString FStoredState;
};

} // namespace qm
