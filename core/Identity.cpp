#include "core/Identity.h"

#include <openssl/rand.h>
#include <stdexcept>

namespace qm {

QString GenerateNewID()
{
    static constexpr int kSize = sizeof(kIdentityAlphabet) - 1; // 35
    static constexpr int kLimit = 256 - (256 % kSize);         // rejection bound, no bias
    QString id;
    id.reserve(kIdentityLength);
    unsigned char buf[64];
    while (id.size() < kIdentityLength) {
        if (RAND_bytes(buf, sizeof buf) != 1)
            throw std::runtime_error("system random source failed");
        for (unsigned char b : buf) {
            if (b < kLimit && id.size() < kIdentityLength)
                id += QLatin1Char(kIdentityAlphabet[b % kSize]);
        }
    }
    return id;
}

} // namespace qm
