#pragma once
#include <QAbstractButton>
#include <QFrame>

class QHBoxLayout;
class QLabel;

namespace qm {

// A square switch of the password dialog: the empty box, with the tick
// picture (<name>TickImage) shown while it is on.
class TTickSwitch : public QAbstractButton {
    Q_OBJECT
public:
    TTickSwitch(QWidget* parent, const QString& name);
    void SetOn(bool on);
    bool IsOn() const;
    QLabel* TickImage() const { return FTick; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* FBox;
    QLabel* FTick;
};

// One settings row of the password dialog: a caption at the left and the
// row's controls at the right (added with AddControl). The row reacts to
// clicks on its free area; the controls react on their own.
class TPasscodeRow : public QAbstractButton {
    Q_OBJECT
public:
    TPasscodeRow(QWidget* parent, const QString& name, const QString& caption);
    QLabel* CaptionLabel() const { return FCaption; }
    void AddControl(QWidget* control);
    QSize sizeHint() const override { return {316, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* FCaption;
    QHBoxLayout* FRow;
};

// The white rounded card the rows stand in, with a thin line between rows.
class TRowsCard : public QFrame {
    Q_OBJECT
public:
    explicit TRowsCard(QWidget* parent);
    void AddRow(QWidget* row); // a line is drawn above every visible row but the first

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace qm
