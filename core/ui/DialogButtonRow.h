#pragma once
#include <QString>

class QBoxLayout;
class QWidget;

namespace qm {

class TRoundButton;

// The bottom row of the dialog windows, added at the end of the column: the
// white back button "UndoBtn" (picture UndoImage) at the left and the accent
// confirm button (picture SaveImage) at the right.
struct TDialogButtonRow {
    TRoundButton* Undo = nullptr;
    TRoundButton* Save = nullptr;

    static TDialogButtonRow Add(QWidget* page, QBoxLayout* column, const QString& saveName);
};

} // namespace qm
