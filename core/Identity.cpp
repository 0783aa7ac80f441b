#include "core/Identity.h"
#include "core/cipher/Libcrypto.h"

#include <pthread.h>
#include <stdexcept>

namespace qm {
namespace {

// Random bytes drawn from the system's source a block at a time: one draw
// serves dozens of identities (an import makes thousands at once, and each
// draw of the source has a fixed cost far above that of its bytes). Each
// thread keeps its own block; each byte is handed out once.
class TRandomBlock {
public:
    unsigned char Next()
    {
        if (FUsed == sizeof FBytes) {
            if (Libcrypto().RandBytes(FBytes, sizeof FBytes) != 1)
                throw std::runtime_error("system random source failed");
            FUsed = 0;
        }
        return FBytes[FUsed++];
    }
    // Forgets the bytes left, so that they are drawn anew.
    void Drop() { FUsed = sizeof FBytes; }

private:
    unsigned char FBytes[2048];
    std::size_t FUsed = sizeof FBytes;
};

thread_local TRandomBlock tRandom;

// A child made by fork must not hand out the bytes its parent hands out
// too: the forking thread's block (the only thread the child has) is
// dropped in the child.
void DropInChild() { tRandom.Drop(); }
[[maybe_unused]] const int kForkHandler = pthread_atfork(nullptr, nullptr, &DropInChild);

} // namespace

QString GenerateNewID()
{
    static constexpr int kSize = sizeof(kIdentityAlphabet) - 1; // 35
    static constexpr int kLimit = 256 - (256 % kSize);         // rejection bound, no bias
    QString id(kIdentityLength, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(id.data());
    for (int n = 0; n < kIdentityLength;) {
        const unsigned char b = tRandom.Next();
        if (b < kLimit)
            out[n++] = char16_t(kIdentityAlphabet[b % kSize]);
    }
    return id;
}

} // namespace qm
