#pragma once
#include <QString>

namespace qm {

// The tag filter of the picture lists. A filter is a tag code (see
// PictureTag.h) in which '-' matches any letter.
class TEncrypsis {
public:
    // True when the picture's tag AImgTag passes the filter ACheckTag. An
    // empty text stands for "----" on either side. Positions 1 to 3 are
    // always compared; position 4 only when the picture's tag has four
    // letters (older three-letter tags pass on their three).
    static bool AcceptImageByTag2(const QString& AImgTag, const QString& ACheckTag);

    // True for a filter that lets every picture through: empty, "---" or
    // "----".
    static bool IsOpenFilter(const QString& ACheckTag);
};

} // namespace qm
