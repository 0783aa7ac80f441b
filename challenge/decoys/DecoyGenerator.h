#pragma once
#include <QImage>
#include <QString>
#include <vector>

namespace qm {

// One drawn decoy face with its tag code.
struct TDecoyPortrait {
    QImage Image; // 240 x 240
    QString Tag;  // four letters, e.g. "HFEN"
};

// Draws the decoy faces of the picture library. The same seed gives the same
// faces. Tags are spread evenly: every block of 50 pictures holds each
// combination of ethnicity, gender and age once, in an order drawn from the
// seed; every fourth picture is a selfie.
class TDecoyGenerator {
public:
    explicit TDecoyGenerator(quint32 seed) : FSeed(seed) {}

    QString TagFor(int index) const;
    TDecoyPortrait Generate(int index) const;
    std::vector<TDecoyPortrait> GenerateMany(int count) const;

    // A sheet of the first count faces, columns wide, each scaled to cell
    // pixels (for looking at them).
    QImage ContactSheet(int count, int columns, int cell) const;

private:
    quint32 FSeed;
};

} // namespace qm
