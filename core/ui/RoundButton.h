#pragma once
#include <QAbstractButton>
#include <QColor>

class QLabel;

namespace qm {

// A round bottom-bar button with one picture in its middle (the confirm and
// back buttons of the dialogs). Pictures are child labels, so a window can
// switch between several (SaveImage and SendImage).
class TRoundButton : public QAbstractButton {
    Q_OBJECT
public:
    TRoundButton(QWidget* parent, const QColor& fill, const QColor& ring);
    // Adds a picture named objectName from images/<picture>; the first one
    // added is visible.
    QLabel* AddPicture(const QString& objectName, const QString& picture, int size = 26);
    QSize sizeHint() const override { return {56, 56}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QColor FFill;
    QColor FRing;
};

} // namespace qm
