#include "platform/TrayIcon.h"

#include <QSystemTrayIcon>

namespace qm {

TSystemTrayIcon::TSystemTrayIcon(const QIcon& icon) : FIcon(std::make_unique<QSystemTrayIcon>(icon))
{
    QObject::connect(FIcon.get(), &QSystemTrayIcon::activated, FIcon.get(), [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            Activate();
    });
}

TSystemTrayIcon::~TSystemTrayIcon() = default;
bool TSystemTrayIcon::IsAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }
void TSystemTrayIcon::SetVisible(bool visible) { FIcon->setVisible(visible); }
bool TSystemTrayIcon::IsVisible() const { return FIcon->isVisible(); }
void TSystemTrayIcon::SetHint(const QString& hint) { FIcon->setToolTip(hint); }

bool IsNotificationAreaAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

std::unique_ptr<ITrayIcon> CreateTrayIcon(const QIcon& icon)
{
    if (IsNotificationAreaAvailable())
        return std::make_unique<TSystemTrayIcon>(icon);
    return std::make_unique<TNullTrayIcon>();
}

} // namespace qm
