#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace qm {

// A button of the main window's group bar: a rounded tile in the bar's
// tint with a number, a star (the popular group) or a picture (history).
class TGroupButton : public QAbstractButton {
    Q_OBJECT
public:
    enum TFace { gfNumber, gfStar, gfPicture };
    static inline const QColor Normal{0xC9, 0xE1, 0xEE};
    static inline const QColor Chosen{0x79, 0xBB, 0xDD};

    TGroupButton(QWidget* parent, TFace face, const QString& text = {}, const QPixmap& picture = {});
    void SetFill(const QColor& fill);
    QColor Fill() const { return FFill; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TFace FFace;
    QPixmap FPicture;
    QColor FFill = Normal;
};

} // namespace qm
