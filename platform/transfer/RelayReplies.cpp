/*
 * Reads the relay's JSON replies into plain values and turns the ends and refusals they report
 * into sentences for the user. Each reader parses the body with QJsonDocument; a body that is not
 * a JSON object gives an empty object, so every field then reads as empty text. ReadClaim checks
 * the size and the token before it fills a TClaim, and OpenClaimedFile then holds that claim
 * against the key and the relay's size. EndWords and RefusalWords compare the read fields with the
 * RelayProtocol constants in a fixed order, so the first case that fits picks the words.
 */
#include "platform/transfer/RelayReplies.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/TransferCipher.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qm::RelayReplies {
namespace {

// A body that is not valid JSON, or is a JSON array, gives an empty object here, not an error.
QJsonObject JsonOf(const std::string& body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

QString Text(const QJsonObject& reply, const char* name)
{
    // A missing field, or one that is not a JSON string, reads as empty: a size sent as the number
    // 1234 rather than the string "1234" is empty, and the claim is refused.
    return reply.value(QLatin1String(name)).toString();
}

} // namespace

std::optional<TClaim> ReadClaim(const std::string& body)
{
    const QJsonObject reply = JsonOf(body);
    const QString size = Text(reply, "size");
    const QString token = Text(reply, "token");
    // Only plain decimal digits pass, so "+5", " 5" or "5 " fail here before toULongLong could
    // read them.
    bool sizeOk = !size.isEmpty();
    for (const QChar c : size)
        sizeOk = sizeOk && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    TClaim claim;
    // toULongLong clears sizeOk when the digits overflow 64 bits (twenty nines, say), so such a
    // size refuses the claim.
    claim.SealedSize = sizeOk ? size.toULongLong(&sizeOk) : 0;
    if (!sizeOk || token.isEmpty())
        return std::nullopt;
    // (a description that is not Base64 is none, which opens under no key)
    claim.Description = QByteArray::fromBase64(Text(reply, "description").toLatin1(),
                                               QByteArray::AbortOnBase64DecodingErrors);
    // Filled only after the size and the token have passed, so a refused claim leaves no partial
    // TClaim behind.
    claim.Token = token.toStdString();
    return claim;
}

std::string ReadToken(const std::string& body) { return Text(JsonOf(body), "token").toStdString(); }

std::string ReadState(const std::string& body) { return Text(JsonOf(body), "state").toStdString(); }

TEnd ReadEnd(const std::string& body)
{
    const QJsonObject reply = JsonOf(body);
    // Each field that the reply lacks stays empty, which EndWords reads as no state, no reason or
    // no side.
    return {Text(reply, "state").toStdString(), Text(reply, "reason").toStdString(), Text(reply, "side").toStdString()};
}

TRefusal ReadRefusal(const std::string& body)
{
    const QJsonObject reply = JsonOf(body);
    bool ok = false;
    // A limit that is missing, not a number, zero or negative becomes 0, which RefusalWords words
    // as "As many".
    const int limit = Text(reply, "limit").toInt(&ok);
    return {Text(reply, "share").toStdString(), ok && limit > 0 ? limit : 0};
}

QString EndWords(const TEnd& end, bool sender)
{
    namespace P = RelayProtocol;
    // Whose it was, as this side names it.
    const bool mine = end.Side == (sender ? P::SideSender : P::SideReceiver);
    // A named side that is not this one; an empty side is neither mine nor other, so the cases
    // that need one of them skip it.
    const bool other = !end.Side.empty() && !mine;
    const QString theOther = sender ? QStringLiteral("The receiver") : QStringLiteral("The sender");
    const std::string& r = end.Reason;
    // These ends need no words: a finished transfer, a key that expired with no reason given, and
    // a cancel made by this side.
    if (end.State == P::StateDone || (end.State == P::StateExpired && r.empty()) || (mine && r == P::ReasonCancel))
        return {};
    // Any other cancel, including one with no side named, is put on the other side.
    if (r == P::ReasonCancel)
        return theOther + QStringLiteral(" cancelled the transfer.");
    if (r == P::ReasonRefused)
        return mine ? QString() : QStringLiteral("The receiver refused the file: it expects another kind of file.");
    // An error of this side, or of no named side, falls through to the later cases and at last to
    // the generic words.
    if (r == P::ReasonError && other)
        return sender ? QStringLiteral("The receiver could not store the file and gave it up.")
                      : QStringLiteral("The sender could not read the file any more and gave it up.");
    if (r == P::ReasonExpired && other)
        return QStringLiteral("The sender stopped waiting for a receiver.");
    // Checked before the general stale case below, so a stale reason on an expired offer speaks of
    // the relay giving the key up rather than of a stalled transfer.
    if (r == P::ReasonStale && end.State == P::StateExpired)
        return QStringLiteral("This computer did not ask the relay about the file for a minute (was it asleep?), "
                              "so the relay gave the key up.");
    if (r == P::ReasonStale || r == P::ReasonSlow || r == P::ReasonGone) {
        QString who = mine ? QStringLiteral("This computer") : other ? theOther : QStringLiteral("A side");
        // Picks the verb by the side named, so an empty side reads with the sender's verbs
        // ("stopped sending").
        const bool receiverSide = end.Side == P::SideReceiver;
        if (r == P::ReasonGone)
            return (mine ? QStringLiteral("This computer's") : other ? theOther + QStringLiteral("'s") : QStringLiteral("A side's"))
                + QStringLiteral(" connection to the relay broke off, and the transfer with it.");
        if (r == P::ReasonStale)
            return who + (receiverSide ? QStringLiteral(" stopped taking the file") : QStringLiteral(" stopped sending the file"))
                + QStringLiteral(" for a minute, so the relay ended the transfer.");
        return who + (receiverSide ? QStringLiteral(" took the file") : QStringLiteral(" sent the file"))
            + QStringLiteral(" too slowly for the relay (less than 1 KiB a second over a minute), so it ended the transfer.");
    }
    if (r == P::ReasonSize)
        return sender ? QStringLiteral("The file's bytes did not match its offer (did the file change while it was being sent?).")
                      : QStringLiteral("The sender's bytes did not match its offer, so the relay ended the transfer.");
    if (r == P::ReasonMemory)
        return QStringLiteral("The relay had no memory left for the transfer.");
    if (r == P::ReasonDisplaced)
        return QStringLiteral("The relay gave the file's place to another sender: all its places were taken, and "
                              "this computer's network held more of them than the newcomer's.");
    // A cancelled state whose reason matched none of the cases above.
    if (end.State == P::StateCancelled)
        return theOther + QStringLiteral(" cancelled the transfer.");
    return QStringLiteral("The relay ended the transfer.");
}

QString RefusalWords(const TRefusal& refusal)
{
    namespace P = RelayProtocol;
    // For example a limit of 3 gives "3 files of this program already wait…"; 0 gives "As many
    // files…".
    const QString limit = refusal.Limit > 0 ? QString::number(refusal.Limit) : QStringLiteral("As many");
    if (refusal.Share == P::ShareInstallation)
        return limit + QStringLiteral(" files of this program already wait for their receivers at the relay, as many as "
                                      "it takes from one program. Send this one once one of them has been received or "
                                      "cancelled.");
    if (refusal.Share == P::ShareAddress)
        return limit + QStringLiteral(" files from this computer's network address already wait at the relay, as many "
                                      "as it takes from one address (other programs may share the address). Send this "
                                      "one once one of them has been received or cancelled.");
    // Any share other than the two named ones, an empty one included, reads as the relay being
    // full.
    return QStringLiteral("The relay is full: its places are taken, and this computer's network already holds as many "
                          "of them as the others. Try again in a few minutes.");
}

bool OpenClaimedFile(TTransferCipher& cipher, const TClaim& claim, QString& name, quint64& size)
{
    // The size check comes first, so SealedSize is only computed for a size no larger than the
    // relay's; the relay's size must then be exactly the sealed size of that file, or the claim is
    // refused.
    return cipher.OpenDescription(claim.Description, name, size) && size <= claim.SealedSize
        && TTransferCipher::SealedSize(size) == claim.SealedSize;
}

} // namespace qm::RelayReplies
