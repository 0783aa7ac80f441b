#pragma once
#include <QWidget>
#include <functional>

namespace qm {

// The selector of a list on the album and the import/export page: a
// rounded white box, filled light blue and underlined (a line of 1.2 three
// below its box) while its list is the current one; a click chooses it.
// The caption, when given, is drawn centred.
class TListSelector : public QWidget {
public:
    TListSelector(QWidget* parent, const QString& name, const QString& caption, std::function<void()> onClick);
    bool Current() const { return FCurrent; }
    void SetCurrent(bool value);

protected:
    void paintEvent(QPaintEvent*) override;
    // Taking the press is what brings the release here (an ignored press
    // goes on to the page, and so does its release).
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString FCaption;
    std::function<void()> FOnClick;
    bool FCurrent = false;
};

} // namespace qm
