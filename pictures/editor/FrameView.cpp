/*
 * Paints the editor's frame bitmap stretched over the whole widget and passes pointer input to the
 * editor. The widget keeps no state of its own and repaints whenever the editor emits
 * FrameChanged.
 */
#include "pictures/editor/FrameView.h"
#include "pictures/editor/AcquireEditor.h"

#include <QMouseEvent>
#include <QPainter>

namespace qm {

TFrameView::TFrameView(TAcquireEditor& editor, QWidget* parent) : QWidget(parent), FEditor(editor)
{
    setObjectName(QStringLiteral("AcquireImage"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&FEditor, &TAcquireEditor::FrameChanged, this, qOverload<>(&QWidget::update));
}

void TFrameView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), FEditor.FrameBitmap());
}

void TFrameView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        FEditor.MouseDown(e->position());
}

// Moves are forwarded whether or not a button is held, and a release of any button ends the drag.
void TFrameView::mouseMoveEvent(QMouseEvent* e) { FEditor.MouseMove(e->position()); }

void TFrameView::mouseReleaseEvent(QMouseEvent*) { FEditor.MouseUp(); }

} // namespace qm
