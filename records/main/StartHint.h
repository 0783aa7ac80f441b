#pragma once
#include <QWidget>
#include <functional>

class QLabel;

namespace qm {

// The hint the main window shows at start while fewer than twelve own faces
// exist: the window darkened below its top bar, a white box with "First
// Add Personal Faces" and nine lines of advice, and a pointer from the box
// to the top bar's right end (where the faces window is reached). A release
// anywhere hides it and is handed on, in window coordinates, to OnRelease.
class TStartHint : public QWidget {
public:
    static const QString Title;
    static const QStringList Lines;

    TStartHint(QWidget* parent, std::function<QRect()> topBarRect, std::function<QPoint()> pointerTip);

    QRect BoxRect() const;
    QLabel* TitleLabel() const { return FTitle; }
    QLabel* TextLabel() const { return FText; }
    std::function<void(const QPoint& windowPos)> OnRelease;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::function<QRect()> FTopBarRect;
    std::function<QPoint()> FPointerTip;
    QLabel* FTitle = nullptr;
    QLabel* FText = nullptr;
};

} // namespace qm
