#pragma once
#include <QAbstractButton>
#include <QColor>

namespace qm {

// The program's rounded button: a filled rectangle (corner radius 4, no
// stroke, green by default) with a soft shadow (opacity 0.3, painted by the
// button itself so it also shows inside scaled pages) and an optional
// centred caption. Honours the touch-target expansion of ExpandTarget.
// A disabled button is drawn faded (its caption too) and shows no pointing
// hand; a chosen one (the entry of the window the user is in) keeps its
// full colours while it takes no clicks.
class TQMRectangle : public QAbstractButton {
    Q_OBJECT
public:
    explicit TQMRectangle(QWidget* parent = nullptr, const QString& text = {});

    void SetFill(const QColor& fill);
    QColor Fill() const { return FFill; }
    void SetHoverFill(const QColor& fill) { FHoverFill = fill; update(); }
    void SetTextColor(const QColor& c) { FTextColor = c; update(); }
    void SetRadius(qreal r) { FRadius = r; update(); }
    void SetShadow(bool on) { FShadow = on; update(); }
    bool HasShadow() const { return FShadow; }
    void SetChosen(bool chosen);
    bool IsChosen() const { return FChosen; }
    // Breaks a caption too wide for the button between its words.
    void SetWordWrap(bool on) { FWordWrap = on; update(); }
    // The caption's room: the button less its margins.
    static constexpr int TextMargin = 16;
    static int TextRoom(int buttonWidth) { return buttonWidth - 2 * TextMargin - 3; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QColor FFill;
    QColor FHoverFill;
    QColor FTextColor{Qt::white};
    bool FWordWrap = false;
    qreal FRadius = 4;
    bool FShadow = true;
    bool FChosen = false;
};

} // namespace qm
