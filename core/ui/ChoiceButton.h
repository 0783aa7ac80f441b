#pragma once
#include <QAbstractButton>

class QLabel;

namespace qm {

// A choice row: a white card with a round mark on the left (an active and an
// inactive picture, of which one is visible) and a caption. For the name
// "YesBtn" its children are YesBtnLabel, YesActiveImage and YesInActiveImage.
class TChoiceButton : public QAbstractButton {
    Q_OBJECT
public:
    TChoiceButton(QWidget* parent, const QString& prefix, const QString& caption);
    void SetActive(bool active);
    bool IsActive() const { return FActive; }
    QLabel* CaptionLabel() const { return FLabel; }
    QLabel* ActiveImage() const { return FActiveImage; }
    QLabel* InActiveImage() const { return FInActiveImage; }
    QSize sizeHint() const override { return {280, 52}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool FActive = false;
    QLabel* FLabel;
    QLabel* FActiveImage;
    QLabel* FInActiveImage;
};

} // namespace qm
