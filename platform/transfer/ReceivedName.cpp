#include "platform/transfer/ReceivedName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace qm {
namespace {

constexpr int kMaxNameBytes = 200;

bool Taken(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Cuts the text to at most maxBytes of UTF-8 without splitting a character.
QString CutUtf8(QString text, int maxBytes)
{
    while (!text.isEmpty() && text.toUtf8().size() > maxBytes) {
        text.chop(1);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

} // namespace

QString BareFileName(const QString& offered)
{
    QString name = offered;
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            continue;
        clean += c;
    }
    int start = 0;
    while (start < clean.size() && (clean[start] == QLatin1Char('.') || clean[start].isSpace()))
        ++start;
    clean = clean.mid(start).trimmed();
    if (clean.toUtf8().size() > kMaxNameBytes) {
        // Keep the extension, shorten the rest.
        const QString suffix = QFileInfo(clean).suffix();
        const QString ext = suffix.isEmpty() || suffix.toUtf8().size() > 16 ? QString() : QLatin1Char('.') + suffix;
        clean = CutUtf8(clean.left(clean.size() - ext.size()), kMaxNameBytes - int(ext.toUtf8().size())).trimmed() + ext;
    }
    if (clean.isEmpty())
        clean = QStringLiteral("received file");
    return clean;
}

QString FreeFileName(const QString& folder, const QString& bareName, const QString& suffix)
{
    const QString dir = QDir(folder).absolutePath() + QLatin1Char('/');
    auto free = [&](const QString& name) { return !Taken(dir + name) && !Taken(dir + name + suffix); };
    if (free(bareName))
        return bareName;
    const QFileInfo info(bareName);
    const QString ext = info.suffix().isEmpty() || info.completeBaseName().isEmpty() ? QString()
                                                                                       : QLatin1Char('.') + info.suffix();
    const QString base = bareName.left(bareName.size() - ext.size());
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("%1 (%2)%3").arg(base).arg(i).arg(ext);
        if (free(name))
            return name;
    }
}

} // namespace qm
