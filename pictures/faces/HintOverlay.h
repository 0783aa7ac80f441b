#pragma once
#include <QWidget>

class QLabel;

namespace qm {

class TBaseMainForm;

// The first-run hint over the face editor (Hint1Layout): a translucent
// veil, a white box with its text and pointers to the controls it explains,
// and those controls drawn again over the veil so they stand out. Its
// stage lives in the window's TFirstRunHint. The veil lets the pointer
// through: a press on the page while it shows ends the hint (the window's
// Hint1LayoutTap) and reaches the control under it.
class THintOverlay : public QWidget {
    Q_OBJECT
public:
    THintOverlay(QWidget* parent, TBaseMainForm& form);
    QLabel* Label13() const { return FLabel13; }
    QLabel* Label23() const { return FLabel23; }
    // Shows the text of the current stage.
    void Sync();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    // Sees the presses on the page while the hint shows.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // A source of the editor in design units (empty when it has none).
    QRectF SourceInDesign(const char* source) const;
    // The box of the first stage: below the picture guide's button.
    QRectF Stage1Box() const;
    void Pointer(QPainter& p, const QPointF& base1, const QPointF& base2, const QPointF& tip, const QPointF& inward);
    TBaseMainForm& FForm;
    QLabel* FLabel13;
    QLabel* FLabel23;
};

} // namespace qm
