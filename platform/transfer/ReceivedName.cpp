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

// The code points Unicode leaves invisible (Default_Ignorable_Code_Point)
// that are not format characters: the combining grapheme joiner, the
// Hangul fillers, two Khmer vowels kept for compatibility, the Mongolian
// free variation selectors, the variation selectors, an unassigned one of
// the invisible operators, the reserved specials and the tag plane.
constexpr struct {
    char32_t First, Last;
} kInvisible[] = {
    {0x034F, 0x034F}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x2065, 0x2065}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0xE0000, 0xE0FFF},
};

} // namespace

bool IsHiddenInName(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:        // C0, DEL, C1
    case QChar::Other_Format:         // bidirectional controls, zero-width characters, BOM, tags
    case QChar::Other_Surrogate:      // half of a pair
    case QChar::Separator_Line:       // U+2028
    case QChar::Separator_Paragraph:  // U+2029
        return true;
    default: break;
    }
    for (const auto& range : kInvisible)
        if (c >= range.First && c <= range.Last)
            return true;
    return false;
}

QString KindOfName(const QString& fileName) { return QFileInfo(fileName).suffix().toLower(); }

QString BareFileName(const QString& offered)
{
    QString name = offered;
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    clean.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        qsizetype units = 1;
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            units = 2;
        }
        if (!IsHiddenInName(c))
            clean += QStringView(name).mid(i, units);
        i += units - 1;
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
    // The number goes before the last dot, so the name keeps its kind (also
    // the empty kind of a name that ends in a dot); the name is put together
    // as it is (no placeholder of QString::arg is read in it).
    const int dot = int(bareName.lastIndexOf(QLatin1Char('.')));
    const QString ext = dot > 0 ? bareName.mid(dot) : QString();
    const QString base = bareName.left(bareName.size() - ext.size());
    for (int i = 1;; ++i) {
        const QString name = base + QStringLiteral(" (") + QString::number(i) + QLatin1Char(')') + ext;
        if (free(name))
            return name;
    }
}

} // namespace qm
