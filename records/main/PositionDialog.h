#pragma once
#include <QWidget>

class QLineEdit;

namespace qm {

class TQMRectangle;

// The position dialog of the main window ("Assign Position"): a layer over
// the whole window with a box in its middle that shows a position from 1
// to 1000, a plus and a minus button, Ok and Cancel. The position can also
// be typed: digits only, read within 1 to 1000 (0 as 1, 1500 as 1000);
// Enter confirms like Ok, and an emptied box keeps the position shown
// last. A click on the layer outside the box cancels. The window hides the
// layer itself.
class TPositionDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinPos = 1;
    static constexpr int MaxPos = 1000;

    explicit TPositionDialog(QWidget* parent);

    // The position shown or typed.
    int Value() const;
    void SetValue(int value); // kept within 1..1000
    void StepUp() { SetValue(Value() + 1); }
    void StepDown() { SetValue(Value() - 1); }
    // Shows the dialog with value, the number selected so that typing
    // replaces it.
    void Open(int value);

    QWidget* Box() const { return FBox; }
    QLineEdit* ValueEdit() const { return FValueEdit; }
    TQMRectangle* PlusButton() const { return FPlus; }
    TQMRectangle* MinusButton() const { return FMinus; }
    TQMRectangle* OkButton() const { return FOk; }
    TQMRectangle* CancelButton() const { return FCancel; }

signals:
    void Confirmed();
    void Cancelled();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int FValue = MinPos;
    bool FPressOutside = false;
    QWidget* FBox = nullptr;
    QLineEdit* FValueEdit = nullptr;
    TQMRectangle* FPlus = nullptr;
    TQMRectangle* FMinus = nullptr;
    TQMRectangle* FOk = nullptr;
    TQMRectangle* FCancel = nullptr;
};

} // namespace qm
