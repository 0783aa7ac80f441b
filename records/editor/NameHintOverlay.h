#pragma once
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;

namespace qm {

class IUiTimer;

// The name hint of the destination editor: a dimmed layer over the whole
// window through which only the name row shows, with a white bubble whose
// arrow points at the name row and a message. It hides itself 5 seconds
// after it was shown (on the UI clock, so tests drive it) or at a click.
class TNameHintOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 ShowMs = 5000;
    static constexpr int TickMs = 10;

    // nameRow: the name row's rectangle in this layer's coordinates;
    // scale: the page's layout scale.
    TNameHintOverlay(QWidget* window, std::function<QRect()> nameRow, std::function<qreal()> scale);
    ~TNameHintOverlay() override;

    // What it says of a destination with no name, and of a name that was
    // taken already.
    static QString NameMissingText();
    static QString NameTakenText();

    void SetMessage(const QString& text);
    QString Message() const;
    QLabel* MessageLabel() const { return FLabel; }
    void ShowHint();
    void HideHint();
    qint64 ShownAtMs() const { return FHintTime; }
    // A click on the layer at this point (in the layer's coordinates).
    void ClickAt(const QPoint& at);

signals:
    // The layer was clicked on the name row.
    void NameRowClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void UpdateHints();
    bool Expired() const;
    QRectF Bubble(qreal s) const;

    std::function<QRect()> FNameRow;
    std::function<qreal()> FScale;
    std::unique_ptr<IUiTimer> FTimer;
    QLabel* FLabel;
    qint64 FHintTime = 0;
};

} // namespace qm
