/*
 * Makes one QLabel in Theme::DesignFont, with its colour and a transparent background set through
 * a style sheet; the parent owns it.
 */
#include "core/ui/DesignLabel.h"
#include "core/ui/Theme.h"

#include <QLabel>

namespace qm {

QLabel* NewDesignLabel(QWidget* parent, const QString& text, qreal size, bool bold, const QColor& color)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::DesignFont(size, bold));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(color)));
    return label;
}

} // namespace qm
