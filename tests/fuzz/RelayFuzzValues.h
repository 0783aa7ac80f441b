#pragma once
// The fixed values the transfer relay's fuzz targets start from, shared with
// the tool that makes their seeds (tests/tools/fuzz_seeds.cpp): it records
// what the program's own clients send to a real relay and what it answers,
// and puts these in place of the random ids, proofs and tokens of that
// transfer, so that the seeds speak of the offers the targets hold.
#include <QString>
#include <QtGlobal>
#include <string>

namespace qm::fuzz::relay {

inline const std::string kApiKey = "fuzz-api-key";
// The two offers the request target holds from the start, one waiting and
// one claimed: their ids, the proof that claims them, the sides' tokens,
// and the sealed bytes each offers.
inline const std::string kWaitingId(64, 'a');
inline const std::string kClaimedId(64, 'b');
inline const std::string kProof(64, 'c');
inline const std::string kSenderToken = "0123456789abcdef0123456789abcdef";
inline const std::string kReceiverToken = "fedcba9876543210fedcba9876543210";
inline constexpr quint64 kOfferedBytes = 100;
// The key of the reply and description targets' cipher, of the right form
// (its check digit is not looked at there).
inline const QString kKey = QStringLiteral("0481516234204815162342048151623420481516");

} // namespace qm::fuzz::relay
