#include "records/passwords/PasswordRandom.h"

#include <QRandomGenerator>

namespace qm {
namespace {
QRandomGenerator* gRandom = nullptr;
}

QRandomGenerator& PasswordRandom() { return gRandom ? *gRandom : *QRandomGenerator::system(); }
void SetPasswordRandom(QRandomGenerator* rng) { gRandom = rng; }

quint32 RandomBelow(QRandomGenerator& rng, quint32 n)
{
    Q_ASSERT(n >= 1);
    if (n <= 1)
        return 0;
    // 2^32 mod n values at the top of the range would favour the small results.
    const quint32 rest = quint32((quint64(1) << 32) % n);
    const quint32 limit = quint32((quint64(1) << 32) - rest); // a multiple of n (0 means 2^32)
    for (;;) {
        const quint32 draw = rng.generate();
        if (rest == 0 || draw < limit)
            return draw % n;
    }
}

} // namespace qm
