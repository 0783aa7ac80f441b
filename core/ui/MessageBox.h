#pragma once
#include <QMessageBox>
#include <QString>
#include <memory>

namespace qm {

// The program's message box, the one every message shown in a box uses:
// the title "Quillmere", the icon of its kind, the text and its buttons (one
// OK unless others are given). It stays above the program's windows, which
// themselves stay on top of the backdrop, so no message opens out of sight
// behind them. The accepting button (OK, Yes) is the program's confirm
// button; a refusing one (No, Cancel) is drawn plain beside it.
std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

} // namespace qm
