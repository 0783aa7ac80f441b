// Reads arbitrary bytes as what a client sends the endpoint, whole and in
// pieces. The framer must never crash or hang; fed in pieces it must reach
// the same outcome as fed whole, and a request it hands on stays within
// its limits and frames itself again to the same request.
#include "bridge/endpoint/RequestFraming.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kHead = 2048;
constexpr std::size_t kBody = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    qm::TRequestFramer whole(kHead, kBody);
    const auto state = whole.Feed(bytes, size);

    // The same bytes in pieces whose sizes come from the bytes themselves.
    qm::TRequestFramer pieces(kHead, kBody);
    auto pieceState = qm::TRequestFramer::fsNeedMore;
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min<std::size_t>(size - at, 1 + (data[at] % 7));
        pieceState = pieces.Feed(bytes + at, n);
        at += n;
    }
    if (size > 0 && pieceState != state)
        std::abort();
    if (state == qm::TRequestFramer::fsRefused && whole.RefusalStatus() != pieces.RefusalStatus())
        std::abort();
    if (state == qm::TRequestFramer::fsComplete) {
        if (whole.Request() != pieces.Request() || whole.Body().size() > kBody)
            std::abort();
        const std::string again = whole.Request();
        qm::TRequestFramer second(kHead * 3, kBody);
        if (second.Feed(again.data(), again.size()) != qm::TRequestFramer::fsComplete || second.Request() != again)
            std::abort();
    }
    return 0;
}
