#include "platform/TrayIcon.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xproto.h>
#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>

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
        bool press = false;
        xcb_window_t window = 0;
        if (!ButtonEvent(event, &press, &window) || !IsIconWindow(window))
            return false;
        if (press) {
            FPressed = true;
        } else if (FPressed) {
            FPressed = false;
            // out of the event dispatch: the activation shows windows
            QTimer::singleShot(0, FOwner.FIcon.get(), [owner = &FOwner] { owner->Activate(); });
        }
        return true;
    }

private:
    // The start of an input extension (XI2) device event, as the X server
    // sends it: the toolkit takes the pointer through XI2 where the server
    // has it, else through the core events.
    struct TXI2DeviceEvent {
        uint8_t ResponseType;
        uint8_t Extension;
        uint16_t Sequence;
        uint32_t Length;
        uint16_t EventType;
        uint16_t DeviceId;
        uint32_t Time;
        uint32_t Detail;
        uint32_t Root;
        uint32_t Event;
        uint32_t Child;
    };
    static_assert(sizeof(TXI2DeviceEvent) == 32);

    // A button pressed or released, core or XI2, and the window it is for.
    bool ButtonEvent(const xcb_generic_event_t* event, bool* press, xcb_window_t* window)
    {
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE) {
            *press = kind == XCB_BUTTON_PRESS;
            *window = reinterpret_cast<const xcb_button_press_event_t*>(event)->event;
            return true;
        }
        if (kind != XCB_GE_GENERIC || InputOpcode() < 0)
            return false;
        const auto* device = reinterpret_cast<const TXI2DeviceEvent*>(event);
        if (device->Extension != InputOpcode() || (device->EventType != XI_ButtonPress && device->EventType != XI_ButtonRelease))
            return false;
        *press = device->EventType == XI_ButtonPress;
        *window = device->Event;
        return true;
    }

    // The input extension's major opcode on the program's X connection (-1
    // without one), asked once.
    int InputOpcode()
    {
        if (FInputOpcode == -2) {
            FInputOpcode = -1;
            auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
            int opcode = 0, firstEvent = 0, firstError = 0;
            if (x11 && x11->display() &&
                XQueryExtension(x11->display(), "XInputExtension", &opcode, &firstEvent, &firstError))
                FInputOpcode = opcode;
        }
        return FInputOpcode;
    }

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
    int FInputOpcode = -2; // not asked yet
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
