/*
 * Reads a whole file and decodes it by its byte-order mark, or as Windows-1252 when there is none.
 * It then rebuilds the text line by line, so every line ends in CR LF.
 */
#include "exchange/files/TextFromFile.h"
#include "core/LogFile.h"
#include "core/text/Windows1252.h"

#include <QFile>
#include <QStringDecoder>

namespace qm {

QString TextFromFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        LogFileAdd(QStringLiteral("TextFromFile: cannot read ") + path);
        return {};
    }
    const QByteArray bytes = file.readAll();
    QString text;
    // The mark is cut off before decoding, so it never reaches the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    else
        text = Windows1252::Decode(bytes);

    QString out;
    out.reserve(text.size() + 2);
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Example: "a\rb\n\nc" gives "a\r\nb\r\n\r\nc\r\n". An empty file gives an empty string, with
    // no CR LF.
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        out += QStringView(text).mid(start, end - start);
        out += QStringLiteral("\r\n");
        // A CR followed directly by an LF is a single line end; skipping the LF here keeps it from
        // adding an empty line.
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return out;
}

} // namespace qm
