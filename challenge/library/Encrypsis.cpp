/*
 * Compares a picture tag with a filter code one position at a time through a shared matching
 * lambda, and recognises the filter codes that let everything through.
 */
#include "challenge/library/Encrypsis.h"

namespace qm {

bool TEncrypsis::AcceptImageByTag2(const QString& AImgTag, const QString& ACheckTag)
{
    static const QString none = QStringLiteral("----");
    const QString& img = AImgTag.isEmpty() ? none : AImgTag;
    const QString& check = ACheckTag.isEmpty() ? none : ACheckTag;
    const QChar any = QLatin1Char('-');
    auto matches = [&](int i) {
        // A filter shorter than the position counts as '-' there. A tag shorter than a position
        // the filter constrains fails, e.g. tag "AB" against filter "ABC-" fails at the third
        // position.
        const QChar want = i < check.size() ? check[i] : any;
        if (want == any)
            return true;
        return i < img.size() && img[i] == want;
    };
    for (int i = 0; i < 3; ++i)
        if (!matches(i))
            return false;
    if (img.size() == 4 && !matches(3))
        return false;
    return true;
}

bool TEncrypsis::IsOpenFilter(const QString& ACheckTag)
{
    return ACheckTag.isEmpty() || ACheckTag == QLatin1String("---") || ACheckTag == QLatin1String("----");
}

} // namespace qm
