#pragma once
#include <QIcon>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace qm {

// The notification-area icon. Where the desktop has no notification area,
// the null icon keeps the state without showing anything, and minimising
// falls back to the ordinary task bar.
class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    virtual bool IsAvailable() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetHint(const QString& hint) = 0;
    void SetOnActivated(std::function<void()> handler) { FOnActivated = std::move(handler); }
    void Activate()
    {
        if (FOnActivated)
            FOnActivated();
    }

private:
    std::function<void()> FOnActivated;
};

class TNullTrayIcon final : public ITrayIcon {
public:
    bool IsAvailable() const override { return false; }
    void SetVisible(bool visible) override { FVisible = visible; }
    bool IsVisible() const override { return FVisible; }
    void SetHint(const QString& hint) override { FHint = hint; }
    QString Hint() const { return FHint; }

private:
    bool FVisible = false;
    QString FHint;
};

// The desktop's icon. Any click on it (left, double, middle, right: it has
// no menu) activates it, also while a modal window of the program is up:
// the toolkit holds back input to every other window then, the icon's own
// window included, so its clicks are taken from the X events before that.
class TSystemTrayIcon final : public ITrayIcon {
public:
    explicit TSystemTrayIcon(const QIcon& icon);
    ~TSystemTrayIcon() override;
    bool IsAvailable() const override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    void SetHint(const QString& hint) override;

    // The icon's place on the screen (empty while not shown).
    QRect Geometry() const;

private:
    class TBlockedClicks;
    std::unique_ptr<QSystemTrayIcon> FIcon;
    std::unique_ptr<TBlockedClicks> FBlockedClicks;
};

// The system icon where a notification area exists, else the null icon.
std::unique_ptr<ITrayIcon> CreateTrayIcon(const QIcon& icon);
// Whether the desktop has a notification area now (asked anew each time).
bool IsNotificationAreaAvailable();

} // namespace qm
