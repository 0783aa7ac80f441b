#pragma once
#include <QWidget>

namespace qm {

// The heading above the grid: what to do, how many faces, and a dot per
// grid of the challenge (passed ones filled). Compact: one line (the tall
// 4x6 grid leaves little room). Warning: the user has too few own faces and
// is told that the lock does not protect the vault yet. Kind warning, in the
// same place: the own faces are photographs among drawn decoys, so they
// stand out, and the user is told how to mend it.
class TChallengeHeader : public QWidget {
    Q_OBJECT
public:
    explicit TChallengeHeader(QWidget* parent);
    void SetState(int facesPerGrid, int gridIndex, int gridsToPass);
    void SetCompact(bool compact);
    void SetWarning(bool warning);
    void SetKindWarning(bool warning);
    bool KindWarning() const { return FKindWarning; }
    QString Title() const;
    QString Subtitle() const;
    // The lines under the title: their font, a line's height and the
    // margin on either side.
    static constexpr int SubtitleFontSize = 13;
    static constexpr int SubtitleLineHeight = 16;
    static constexpr int SubtitleMargin = 16;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void PaintDots(QPainter& p, const QPointF& centre, qreal r, qreal gap);
    int FFaces = 1;
    int FGrid = 0;
    int FGrids = 1;
    bool FCompact = false;
    bool FWarning = false;
    bool FKindWarning = false;
    bool Warns() const { return FWarning || FKindWarning; }
};

} // namespace qm
