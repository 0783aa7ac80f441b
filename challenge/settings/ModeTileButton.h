#pragma once
#include "challenge/settings/ModeTile.h"

#include <QAbstractButton>
#include <functional>

namespace qm {

// A layout tile as a button: an upper caption, the tile (its colour asked
// from the owner when painted) and an optional lower caption. The whole box
// reacts to a click.
class TModeTileButton : public QAbstractButton {
    Q_OBJECT
public:
    TModeTileButton(QWidget* parent, const QString& upper, const QString& lower, const TTileGrid& grid, int tileSide,
                    std::function<QRgb()> fill, qreal cornerRadius = 0);
    QRectF TileRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString FUpper;
    QString FLower;
    TTileGrid FGrid;
    int FTileSide;
    std::function<QRgb()> FFill;
    qreal FCornerRadius;
};

} // namespace qm
