/*
 * Builds the design fonts and the style-sheet colour strings of the shared theme.
 */
#include "core/ui/Theme.h"

#include <QString>

namespace qm::Theme {

QFont DesignFont(qreal pixelSize, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Rounded to whole pixels and kept at least 1, since setPixelSize takes an int: 0.4 gives 1,
    // 13.6 gives 14.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QString Css(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace qm::Theme
