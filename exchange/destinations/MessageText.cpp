/*
 * Picks the decoder from a leading byte-order mark, which is dropped with the text, then rewrites
 * every line ending as CR LF.
 */
#include "exchange/destinations/MessageText.h"

#include "records/destfile/Windows1252StandIn.h"

#include <QStringDecoder>

namespace qm {

QString MessageText(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    else
        text = Windows1252StandIn::Decode(bytes);
    // CR LF is folded first, so one CR LF gives one LF and not two; a lone CR then counts as an
    // ending of its own.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Empty text stays empty, without an added CR LF.
    if (text.isEmpty())
        return {};
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

} // namespace qm
