#pragma once

class QLineEdit;
class QWidget;

namespace qm {

class TBaseForm;

// The most characters a one-line field of the editors holds (Qt's own
// default, held here as the editors' bound): its text stays far below what
// a merge takes of a text, stored as typed or encrypted (about four thirds
// longer), or of a script made of such fields (SyncLimits), so that every
// device takes what the editors store.
inline constexpr int RowFieldMaxLength = 32767;

// Gives an editor's one-line field that bound; a paste or a key cut at it
// says so in the hint bubble of the window the field stands in. A field
// given a bound of its own afterwards (the middle initial, the state) takes
// its one or two characters without a word.
void BoundRowField(QLineEdit* edit);

// The program's window a control stands in: the window of its page, or of
// the view that draws the page (the windows' scaled pages); nullptr when
// that is none of the program's windows.
TBaseForm* FormOfControl(QWidget* control);

} // namespace qm
