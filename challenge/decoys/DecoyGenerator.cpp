/*
 * Derives every tag and face from the seed and an index alone, so any index can be redrawn without
 * drawing the ones before it. TagFor shuffles the 50 combinations separately for each block of 50
 * indices. Generate plans a spec from that tag with its own per-index generator and paints it.
 * GenerateMany and ContactSheet loop over Generate from index 0.
 */
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/decoys/PortraitPainter.h"
#include "challenge/library/PictureTag.h"

#include <QPainter>
#include <QRandomGenerator>
#include <array>
#include <numeric>

namespace qm {
namespace {
constexpr int kCombinations = 5 * 2 * 5; // ethnicity x gender x age
}

QString TDecoyGenerator::TagFor(int index) const
{
    const int block = index / kCombinations;
    std::array<int, kCombinations> order;
    std::iota(order.begin(), order.end(), 0);
    // The generator is seeded from the seed and the block only, so all 50 indices in a block read
    // the same permutation and each combination appears exactly once per full block.
    QRandomGenerator rng(FSeed * 7919u + quint32(block) * 104729u + 17u);
    for (int i = kCombinations - 1; i > 0; --i) // Fisher-Yates
        std::swap(order[size_t(i)], order[size_t(rng.bounded(i + 1))]);
    // combo 37 splits into ethnicity letter 37 % 5 = 2, gender letter (37 / 5) % 2 = 1 and age
    // letter 37 / 10 = 3; this needs Letters(0) and Letters(2) to hold at least five letters and
    // Letters(1) at least two.
    const int combo = order[size_t(index % kCombinations)];
    const QString e = PictureTag::Letters(0), g = PictureTag::Letters(1), a = PictureTag::Letters(2);
    // Indices 3, 7, 11 and so on are selfies, whatever block they fall in.
    const QChar selfie = index % 4 == 3 ? QLatin1Char('Y') : QLatin1Char('N');
    return PictureTag::Make(e[combo % 5], g[(combo / 5) % 2], a[combo / 10], selfie);
}

TDecoyPortrait TDecoyGenerator::Generate(int index) const
{
    TDecoyPortrait portrait;
    portrait.Tag = TagFor(index);
    // A second generator, seeded per index with different mixing, so two indices that share a tag
    // still get different looks.
    QRandomGenerator rng(FSeed * 2654435761u + quint32(index) * 40503u + 1u);
    portrait.Image = DrawPortrait(PlanPortrait(portrait.Tag, rng));
    return portrait;
}

std::vector<TDecoyPortrait> TDecoyGenerator::GenerateMany(int count) const
{
    std::vector<TDecoyPortrait> all;
    all.reserve(size_t(qMax(0, count)));
    for (int i = 0; i < count; ++i)
        all.push_back(Generate(i));
    return all;
}

QImage TDecoyGenerator::ContactSheet(int count, int columns, int cell) const
{
    // Rows round up: 10 faces in 4 columns need 3 rows. Each cell is cell pixels square plus a
    // 4-pixel gap, and each row also leaves 18 pixels for the 16-pixel tag label.
    const int rows = (count + columns - 1) / columns;
    QImage sheet(columns * (cell + 4) + 4, rows * (cell + 18) + 4, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 44));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    for (int i = 0; i < count; ++i) {
        const TDecoyPortrait d = Generate(i);
        const int x = 4 + (i % columns) * (cell + 4), y = 4 + (i / columns) * (cell + 18);
        p.drawImage(QRect(x, y, cell, cell), d.Image);
        p.drawText(QRect(x, y + cell, cell, 16), Qt::AlignCenter, d.Tag);
    }
    p.end();
    return sheet;
}

} // namespace qm
