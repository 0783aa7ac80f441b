/*
 * Describes the picture tag code: the letters each of the four positions may hold and the tag
 * editor's captions for them, a builder of four-letter tags, and a check of stored tags. IsValid
 * uses Letters to test each character against its own position.
 */
#include "challenge/library/PictureTag.h"

namespace qm::PictureTag {

QString Letters(int position)
{
    switch (position) {
    case 0: return QStringLiteral("WHBAN");
    case 1: return QStringLiteral("MF");
    case 2: return QStringLiteral("CTEAS");
    case 3: return QStringLiteral("NY");
    default: return QString();
    }
}

QStringList Captions(int position)
{
    switch (position) {
    case 0:
        return {QStringLiteral("White"), QStringLiteral("Hispanic"), QStringLiteral("Black"), QStringLiteral("Asian"),
                QStringLiteral("Native/Islander")};
    case 1: return {QStringLiteral("Male"), QStringLiteral("Female")};
    case 2:
        return {QStringLiteral("Pre Teen (infant-11)"), QStringLiteral("Teen (12-19)"),
                QStringLiteral("Early Adult (20-39)"), QStringLiteral("Adult (40-64)"), QStringLiteral("Senior (65+)")};
    case 3: return {QStringLiteral("No"), QStringLiteral("Yes")};
    default: return {};
    }
}

QString Make(QChar ethnicity, QChar gender, QChar age, QChar selfie)
{
    QString tag;
    tag.append(ethnicity).append(gender).append(age).append(selfie);
    return tag;
}

bool IsValid(const QString& tag)
{
    // An empty tag passes, since it sets no attribute.
    if (tag.isEmpty())
        return true;
    if (tag.size() != 3 && tag.size() != 4)
        return false;
    // Each character is checked only against the letters of its own position. For example, "WMAY"
    // passes (W in WHBAN, M in MF, A in CTEAS, Y in NY), "MWAY" fails at position 0, and '-'
    // passes anywhere.
    for (int i = 0; i < tag.size(); ++i)
        if (tag[i] != Unset && !Letters(i).contains(tag[i]))
            return false;
    return true;
}

} // namespace qm::PictureTag
