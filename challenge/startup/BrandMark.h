#pragma once
#include <QColor>
#include <QRectF>

class QPainter;

namespace qm {

// The program's mark: a rounded square holding a 3 x 3 grid of dots, the
// middle one green (the face among the decoys), drawn in the given ink.
void PaintBrandMark(QPainter& painter, const QRectF& box, const QColor& ink);

} // namespace qm
