/*
 * Wraps a combo box that stays hidden except while its drop-down is open: Open shows the control
 * and opens the list, and the overridden hidePopup hides it again and emits Closed. FChosen
 * remembers the current entry so that Changed fires only for a different one.
 */
#include "records/main/PopupList.h"

#include "core/ui/Theme.h"

#include <QAbstractItemView>
#include <QSignalBlocker>

namespace qm {

TPopupList::TPopupList(QWidget* parent, const QString& name)
    : QComboBox(parent)
{
    setObjectName(name);
    setMaxVisibleItems(15);
    setFont(Theme::DesignFont(15));
    setStyleSheet(QStringLiteral("QComboBox{background:white;border:1px solid %1;border-radius:6px;padding:4px 8px;"
                                 "color:%2;}")
                      .arg(Theme::Css(Theme::Outline), Theme::Css(Theme::Ink)));
    // activated fires for every pick, including the entry already current; comparing with FChosen
    // keeps such picks from emitting Changed.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index != FChosen) {
            FChosen = index;
            emit Changed(index);
        }
    });
    hide();
}

void TPopupList::Fill(const QStringList& entries, int chosen)
{
    const QSignalBlocker quiet(this);
    clear();
    addItems(entries);
    // An out-of-range chosen becomes -1, which leaves no entry current, so any later pick counts
    // as a change.
    FChosen = chosen >= 0 && chosen < entries.size() ? chosen : -1;
    setCurrentIndex(FChosen);
}

void TPopupList::Open()
{
    show();
    raise();
    showPopup();
}

void TPopupList::hidePopup()
{
    QComboBox::hidePopup();
    hide();
    emit Closed();
}

} // namespace qm
