#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>

namespace qm {

class TTransferCipher;

// What the relay client reads in the relay's replies (RelayProtocol.h).
// The relay is not trusted: a reply that is not what the protocol says is
// nothing, and what it says of the file must agree with what the sender
// sealed.
namespace RelayReplies {

// A claim's reply: the sender's sealed description, the size of the sealed
// bytes and the receiver's token.
struct TClaim {
    QByteArray Description;
    quint64 SealedSize = 0;
    std::string Token;
};

// Empty unless the body is a JSON object with a size in decimal digits and
// a token; a description that is not Base64 is read as none.
std::optional<TClaim> ReadClaim(const std::string& body);
// The token of an offer's reply; empty when there is none.
std::string ReadToken(const std::string& body);
// The state a state reply names; empty when it names none.
std::string ReadState(const std::string& body);

// How an offer ended, as a state reply tells it: its state, and where the
// relay knows them why (a reason of RelayProtocol) and whose doing or
// failing it was (its side).
struct TEnd {
    std::string State;
    std::string Reason;
    std::string Side;
};
TEnd ReadEnd(const std::string& body);

// What a refused offer (429) names: the share that is full and its limit
// (0 when not named).
struct TRefusal {
    std::string Share;
    int Limit = 0;
};
TRefusal ReadRefusal(const std::string& body);

// Why a transfer ended, in words for the user of one side (the sender's or
// the receiver's): what the relay said of it. Empty for an end that says
// itself (done; a key that expired unclaimed; a cancel of this side).
QString EndWords(const TEnd& end, bool sender);
// Why an offer was refused, in words for its sender.
QString RefusalWords(const TRefusal& refusal);

// The file a claim describes, opened with the key: its name as the sender
// gave it and its size. False when the description was not sealed under
// the key, or when the relay's size is not the sealed size of that file.
bool OpenClaimedFile(TTransferCipher& cipher, const TClaim& claim, QString& name, quint64& size);

} // namespace RelayReplies
} // namespace qm
