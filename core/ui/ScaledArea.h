#pragma once
#include <QGraphicsView>

#include "core/ui/LayoutScaling.h"

class QGraphicsProxyWidget;

namespace qm {

// The main area of a window. Its page is built in design units (360 x 527)
// and shown with the one uniform scale of ScaleMainLayout: widened or
// heightened to the area's proportions, then scaled to fill it. The shared
// window background is painted behind it.
class TScaledArea : public QGraphicsView {
    Q_OBJECT
public:
    explicit TScaledArea(QWidget* parent, float etalonWidth = kDesignWidth, float etalonHeight = kDesignHeight);
    QWidget* Page() const { return FPage; }
    const TLayoutFit& Fit() const { return FFit; }
    qreal LayoutScale() const { return FFit.Scale; }
    void SetBackground(const QImage& image);
    // Gives the keyboard to a control of the page (the view takes it first,
    // since keys reach the page only through it).
    void FocusControl(QWidget* control);

signals:
    void ScaleChanged(qreal scale);

protected:
    void resizeEvent(QResizeEvent* e) override;
    // The page is part of the view: whenever the view shows, so does the
    // page, also when something minimised or hid it meanwhile.
    void showEvent(QShowEvent* e) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    void Refit();
    void ShowPage();
    float FEtalonWidth;
    float FEtalonHeight;
    QWidget* FPage;
    QGraphicsProxyWidget* FProxy;
    TLayoutFit FFit;
    QImage FBackground;
};

} // namespace qm
