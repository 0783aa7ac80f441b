#pragma once
#include <QWidget>

class QLabel;

namespace qm {

class TQMRectangle;

// The position dialog of the main window ("Assign Position"): a layer over
// the whole window with a box in its middle that shows a position from 1
// to 1000, a plus and a minus button, Ok and Cancel. A click on the layer
// outside the box cancels. The window hides the layer itself.
class TPositionDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinPos = 1;
    static constexpr int MaxPos = 1000;

    explicit TPositionDialog(QWidget* parent);

    int Value() const { return FValue; }
    void SetValue(int value); // kept within 1..1000
    void StepUp() { SetValue(FValue + 1); }
    void StepDown() { SetValue(FValue - 1); }

    QWidget* Box() const { return FBox; }
    QLabel* ValueLabel() const { return FValueLabel; }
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
    QLabel* FValueLabel = nullptr;
    TQMRectangle* FPlus = nullptr;
    TQMRectangle* FMinus = nullptr;
    TQMRectangle* FOk = nullptr;
    TQMRectangle* FCancel = nullptr;
};

} // namespace qm
