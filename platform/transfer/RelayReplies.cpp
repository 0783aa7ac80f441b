#include "platform/transfer/RelayReplies.h"
#include "platform/transfer/TransferCipher.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qm::RelayReplies {
namespace {

QJsonObject JsonOf(const std::string& body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

QString Text(const QJsonObject& reply, const char* name)
{
    return reply.value(QLatin1String(name)).toString();
}

} // namespace

std::optional<TClaim> ReadClaim(const std::string& body)
{
    const QJsonObject reply = JsonOf(body);
    const QString size = Text(reply, "size");
    const QString token = Text(reply, "token");
    bool sizeOk = !size.isEmpty();
    for (const QChar c : size)
        sizeOk = sizeOk && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    TClaim claim;
    claim.SealedSize = sizeOk ? size.toULongLong(&sizeOk) : 0;
    if (!sizeOk || token.isEmpty())
        return std::nullopt;
    // (a description that is not Base64 is none, which opens under no key)
    claim.Description = QByteArray::fromBase64(Text(reply, "description").toLatin1(),
                                               QByteArray::AbortOnBase64DecodingErrors);
    claim.Token = token.toStdString();
    return claim;
}

std::string ReadToken(const std::string& body) { return Text(JsonOf(body), "token").toStdString(); }

std::string ReadState(const std::string& body) { return Text(JsonOf(body), "state").toStdString(); }

bool OpenClaimedFile(TTransferCipher& cipher, const TClaim& claim, QString& name, quint64& size)
{
    return cipher.OpenDescription(claim.Description, name, size) && size <= claim.SealedSize
        && TTransferCipher::SealedSize(size) == claim.SealedSize;
}

} // namespace qm::RelayReplies
