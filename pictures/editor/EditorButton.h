#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace qm {

// A button of the face editor's page: a picture on the left and a caption
// (the sources, the position and effect buttons), or a picture alone (the
// arrows and the zoom and rotate buttons), or a picture over a caption (the
// sub-page buttons at the bottom). The active button of the page carries a
// line 7 px above its bottom, from LineStart px after its left edge to
// LineEnd px before its right edge.
class TEditorButton : public QAbstractButton {
    Q_OBJECT
public:
    enum TLayout { elPictureLeft, elPictureOnly, elPictureAbove, elCaptionOnly };
    TEditorButton(QWidget* parent, const QString& name, const QString& picture, const QString& caption,
                  TLayout layout = elPictureLeft);

    void SetActiveLine(bool on);
    bool HasActiveLine() const { return FActiveLine; }
    void SetLineInsets(qreal start, qreal end);
    qreal LineStart() const { return FLineStart; }
    qreal LineEnd() const { return FLineEnd; }
    // The fill behind picture and caption (transparent unless set).
    void SetFill(const QColor& fill);
    QColor Fill() const { return FFill; }

signals:
    // The pointer left the button (a held button stops repeating).
    void PointerLeft();

protected:
    void paintEvent(QPaintEvent*) override;
    void leaveEvent(QEvent* e) override;

private:
    QPixmap FPicture;
    TLayout FLayout;
    bool FActiveLine = false;
    qreal FLineStart = 37;
    qreal FLineEnd = 8;
    QColor FFill = Qt::transparent;
};

} // namespace qm
