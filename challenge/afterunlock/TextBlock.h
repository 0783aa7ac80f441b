#pragma once
#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

namespace qm {

class TPictureBox;

// A block of centred text lines laid out in design units and drawn at a
// scale (the thank-you and lock-out texts of the after-unlock screens).
class TTextBlock : public QWidget {
    Q_OBJECT
public:
    struct TLine {
        QString Name;
        QString Text;
        qreal Size = 14;
        QColor Color;
        QRectF Box; // design units
        bool Wrap = false;
        bool Shadow = false;
    };
    TTextBlock(QWidget* parent, const QSizeF& designSize);

    void AddLine(const TLine& line);
    TLine* Line(const QString& name);
    QString Text(const QString& name) const;
    void SetText(const QString& name, const QString& text);
    // Height a wrapped line's text needs in its box's width.
    qreal NeededHeight(const QString& name) const;

    QSizeF DesignSize() const { return FDesign; }
    void SetDesignHeight(qreal height) { FDesign.setHeight(height); }
    void Place(qreal scale, const QPointF& position);
    qreal Scale() const { return FScale; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void UpdateAccessibleText();

    std::vector<TLine> FLines;
    QSizeF FDesign;
    qreal FScale = 1;
};

// The bottom bar of the after-unlock screens: the program's bar picture
// with its title in the middle.
class TBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit TBottomBar(QWidget* parent);
    // Where a slide button stands in the bar (its left edge from the bar's
    // left; the bar's width or more: none): the title keeps clear of it.
    void SetButtonLeft(qreal left);
    // The title picture, "ArfterUnlockBGImage".
    QWidget* Title() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void PlaceTitle();
    TPictureBox* FTitle = nullptr;
    qreal FButtonLeft = 1e9;
};

} // namespace qm
