#pragma once
#include "core/ui/BaseForm.h"

class QLabel;

namespace qm {

class TQMRectangle;

// A message in the program's own window, for a command whose other steps
// are the program's windows (the restore): its page, an emblem, the text
// and "OK". OK, Return, Escape and closing end it (1). A word too wide for
// the window (a path) is broken at its separators rather than cut, so
// every character of it stays readable; a carriage return breaks the line;
// a text taller than the room above OK scrolls there.
class TNoticeForm : public TBaseForm {
    Q_OBJECT
public:
    // picture: one of the program's pictures (data/images) for the emblem.
    TNoticeForm(const QString& text, const QString& picture, QWidget* parent = nullptr);

    QLabel* TextLabel() const { return FTextLabel; }
    TQMRectangle* OkBtn() const { return FOkBtn; }
    QString Text() const { return FText; }
    void reject() override;

    static constexpr int TextWidth = 360 - 2 * 28; // the label's width in design units

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString FText;
    QLabel* FTextLabel;
    TQMRectangle* FOkBtn;
};

} // namespace qm
