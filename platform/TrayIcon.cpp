#include "platform/TrayIcon.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xproto.h>

namespace qm {

// Clicks on the icon while a modal window blocks it: seen in the X events
// before the toolkit drops them.
class TSystemTrayIcon::TBlockedClicks final : public QAbstractNativeEventFilter {
public:
    explicit TBlockedClicks(TSystemTrayIcon& owner) : FOwner(owner)
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TBlockedClicks() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !QGuiApplication::modalWindow())
            return false; // without a modal window the toolkit delivers the click itself
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_BUTTON_PRESS && kind != XCB_BUTTON_RELEASE)
            return false;
        const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
        if (!IsIconWindow(button->event))
            return false;
        if (kind == XCB_BUTTON_PRESS) {
            FPressed = true;
        } else if (FPressed) {
            FPressed = false;
            // out of the event dispatch: the activation shows windows
            QTimer::singleShot(0, FOwner.FIcon.get(), [owner = &FOwner] { owner->Activate(); });
        }
        return true;
    }

private:
    // Whether the X window is the icon's own: a window of this program
    // (none of its forms) that stands exactly where the icon is.
    bool IsIconWindow(xcb_window_t window) const
    {
        const QRect icon = FOwner.Geometry();
        if (icon.isEmpty())
            return false;
        QWidget* widget = QWidget::find(WId(window));
        if (!widget || !widget->isWindow())
            return false;
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) == icon;
    }

    TSystemTrayIcon& FOwner;
    bool FPressed = false;
};

TSystemTrayIcon::TSystemTrayIcon(const QIcon& icon) : FIcon(std::make_unique<QSystemTrayIcon>(icon))
{
    QObject::connect(FIcon.get(), &QSystemTrayIcon::activated, FIcon.get(), [this](QSystemTrayIcon::ActivationReason r) {
        // there is no menu: every kind of click shows the program
        if (r != QSystemTrayIcon::Unknown)
            Activate();
    });
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        FBlockedClicks = std::make_unique<TBlockedClicks>(*this);
}

TSystemTrayIcon::~TSystemTrayIcon() = default;
bool TSystemTrayIcon::IsAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }
void TSystemTrayIcon::SetVisible(bool visible) { FIcon->setVisible(visible); }
bool TSystemTrayIcon::IsVisible() const { return FIcon->isVisible(); }
void TSystemTrayIcon::SetHint(const QString& hint) { FIcon->setToolTip(hint); }
QRect TSystemTrayIcon::Geometry() const { return FIcon->isVisible() ? FIcon->geometry() : QRect(); }

bool IsNotificationAreaAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

std::unique_ptr<ITrayIcon> CreateTrayIcon(const QIcon& icon)
{
    if (IsNotificationAreaAvailable())
        return std::make_unique<TSystemTrayIcon>(icon);
    return std::make_unique<TNullTrayIcon>();
}

} // namespace qm
