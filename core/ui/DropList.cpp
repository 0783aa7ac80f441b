/*
 * Creates a hidden QListWidget in the drop-down look. It takes no focus and has no scroll bars,
 * and mouse tracking lets the hover style follow the pointer.
 */
#include "core/ui/DropList.h"
#include "core/ui/Theme.h"

#include <QListWidget>

namespace qm {

QListWidget* NewDropList(QWidget* page, const QString& name, const QStringList& items, qreal fontSize, int itemHeight)
{
    auto* list = new QListWidget(page);
    list->setObjectName(name);
    list->addItems(items);
    list->setFont(Theme::DesignFont(fontSize, true));
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMouseTracking(true);
    // The first arg call fills %1 to %4; the remaining %5, the item height, is filled by the
    // second.
    list->setStyleSheet(QStringLiteral("QListWidget{background:white;border:1.5px solid %1;border-radius:10px;"
                                       "padding:4px;color:%2;outline:none;}"
                                       "QListWidget::item{height:%5px;padding-left:10px;border-radius:6px;}"
                                       "QListWidget::item:hover{background:%3;}"
                                       "QListWidget::item:selected{background:%4;color:white;}")
                            .arg(Theme::Css(Theme::Outline), Theme::Css(Theme::Ink), Theme::Css(Theme::Hover),
                                 Theme::Css(Theme::Accent))
                            .arg(itemHeight));
    // With scroll bars off, every item must fit, so the height is items times item height plus 12
    // for padding and border; for example, 3 items of 30 give 102.
    list->setFixedHeight(int(items.size()) * itemHeight + 12);
    list->hide();
    return list;
}

} // namespace qm
