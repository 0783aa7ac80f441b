#include "core/Identity.h"

#include <openssl/rand.h>
#include <stdexcept>

namespace qm {

QString GenerateNewID()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678";
    static constexpr int kSize = sizeof(kAlphabet) - 1; // 35
    static constexpr int kLimit = 256 - (256 % kSize);  // rejection bound, no bias
    QString id;
    id.reserve(32);
    unsigned char buf[64];
    while (id.size() < 32) {
        if (RAND_bytes(buf, sizeof buf) != 1)
            throw std::runtime_error("system random source failed");
        for (unsigned char b : buf) {
            if (b < kLimit && id.size() < 32)
                id += QLatin1Char(kAlphabet[b % kSize]);
        }
    }
    return id;
}

} // namespace qm
