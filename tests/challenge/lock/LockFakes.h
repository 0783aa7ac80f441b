/*
 * Fakes and a fixture for the lock tests. The fakes stand in for the challenge, the partner
 * content and the idle times: the challenge answers with a fixed outcome, and the partner content
 * returns settable values and runs its refreshes' callbacks at once unless told to hold them.
 * TLockTest installs these through the program's hooks, creating the idle source and tray icon
 * through TScreenLock's factories so the tests can reach them. TearDown deletes every top-level
 * window and only then removes the hooks and the clock.
 */
#pragma once
// Fakes shared by the lock, start-up and start-screen tests.
#include "Screenshot.h"
#include "challenge/ChallengeModel.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/services/PartnerContentService.h"
#include "platform/IdleTime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <vector>

#include "TempHome.h"

namespace qm::test {

// A challenge with a fixed outcome; records what the callers asked for.
class TFakeChallengeRunner final : public IChallengeRunner {
public:
    // A snapshot of the model's flags taken at the moment Run is called.
    struct TCall {
        QWidget* Caller = nullptr;
        bool DisableCancelAction = false;
        bool ShowAfterUnlockForm = false;
        int CountMode = 0;
    };
    struct TState {
        bool Pass = true;
        int PartnerResult = 1;
        std::vector<TCall> Calls;
        int PartnerScreens = 0;
        std::function<void()> DuringPartner; // runs while the partner's picture is shown
        std::function<void()> DuringChallenge; // runs inside the challenge
    };
    explicit TFakeChallengeRunner(TState& state) : FState(state) {}

    void Run(QWidget* caller, std::function<void(bool)> onResult) override
    {
        // Reads the globals when called, so a test can check that DisableCancelAction was set
        // during the challenge.
        FState.Calls.push_back({caller, Model::DisableCancelAction, Model::ShowAfterUnlockForm,
                                int(Model::CurrentSettings.CountMode)});
        // Runs before the result is delivered, while the challenge is still in progress.
        if (FState.DuringChallenge)
            FState.DuringChallenge();
        // The result is delivered synchronously, before Run returns.
        onResult(FState.Pass);
    }
    int ShowPartnerPicture(QWidget*, const TSplashContent&) override
    {
        ++FState.PartnerScreens;
        if (FState.DuringPartner)
            FState.DuringPartner();
        return FState.PartnerResult;
    }

private:
    // Held by reference, so the state must outlive the runner; TLockTest clears the runner in
    // TearDown before its Runner member is destroyed.
    TState& FState;
};

class TFakeIdleSource final : public IIdleSource {
public:
    qint64 System = 0;
    qint64 Program = 0;
    qint64 SystemIdleSeconds() override { return System; }
    qint64 ProgramIdleSeconds() override { return Program; }
};

// Partner content with settable answers; refreshes end at once.
class TFakePartnerContent final : public IPartnerContentService {
public:
    TSplashContent Content;
    QString LastDate;
    QString PartnerCode;
    QStringList Partners;
    std::vector<QStringList> Updates;

    // Every call returns the same Content, with no rotation.
    TSplashContent LoadAndRotateSplashImages(const QString&) override
    {
        if (DuringLoad)
            DuringLoad();
        return Content;
    }
    std::function<void()> DuringLoad; // called as the content is read
    QString GetLastDateSplashimagesDownloadFromDB() override { return LastDate; }
    QString GetPartnerCodeFromDB() override { return PartnerCode; }
    QStringList GetPartnersFromDB(int) override { return Partners; }
    // Codes and quiet flags go into parallel vectors, so the same index in each describes one
    // call.
    void StartUpdate(const QStringList& codes, std::function<void()> onFinish, bool quiet) override
    {
        Updates.push_back(codes);
        QuietUpdates.push_back(quiet);
        // A held callback runs only when the test calls it from Held.
        if (HoldUpdates)
            Held.push_back(std::move(onFinish)); // a refresh still waiting for the network
        else
            onFinish();
    }
    std::vector<bool> QuietUpdates;
    bool HoldUpdates = false;
    std::vector<std::function<void()>> Held;
};


} // namespace qm::test

#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ScreenLock.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/WinSplashForm.h"

#include <QFile>
#include <QPointer>
#include <QMouseEvent>

namespace qm::test {

// Counts the showings of the window it watches.
class TShowCounter : public QObject {
public:
    TShowCounter(QObject* parent, int* count) : QObject(parent), FCount(count) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Counts only windows; Show events of child widgets are ignored.
        if (e->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            ++*FCount;
        // Passes the base result through so the event still reaches its target.
        return QObject::eventFilter(watched, e);
    }

private:
    int* FCount;
};

// A private home with a vault, the manual clock, a fake challenge, fake
// partner content, a fake idle source and no notification area.
class TLockTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(4);
        SetUiClock(&Clock);
        ASSERT_TRUE(DM.DataModuleCreate());
        // The runner writes to the fixture's Runner state, which the tests read afterwards.
        SetChallengeRunner(std::make_unique<TFakeChallengeRunner>(Runner));
        auto content = std::make_unique<TFakePartnerContent>();
        Content = content.get();
        Content->Content.SplashImage1 = QImage(AppPaths::ProgramFile(QStringLiteral("images/defsplash/def1.png")));
        // Both splash images are the same default picture.
        Content->Content.SplashImage2 = Content->Content.SplashImage1;
        Content->LastDate = QDate::currentDate().toString(QStringLiteral("yy.MM.dd"));
        SetPartnerContentService(std::move(content));
        // Idle stays null until TScreenLock calls the factory, and then points at the source the
        // lock owns.
        TScreenLock::IdleSourceFactory = [this] {
            auto s = std::make_unique<TFakeIdleSource>();
            Idle = s.get();
            return s;
        };
        // Tray is set the same way when the lock asks for its icon.
        TScreenLock::TrayIconFactory = [this] {
            auto icon = std::make_unique<TNullTrayIcon>();
            Tray = icon.get();
            return icon;
        };
    }
    void TearDown() override
    {
        // Pointers are collected first because deleting one window can delete others; a QPointer
        // to a window already gone is null, and deleting null does nothing.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (auto& w : windows)
            delete w.data();
        // The hooks are cleared only after the windows that use them are gone.
        SetChallengeRunner(nullptr);
        SetPartnerContentService(nullptr);
        Model::FreeLibraryManager();
        SetUiClock(nullptr);
        DM.BeforeExit();
    }

    static void Press(QWidget* w, QEvent::Type type = QEvent::MouseButtonPress)
    {
        // Presses at the widget's centre, mapped to global coordinates for the event.
        const QPointF local(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    static void Flush()
    {
        QCoreApplication::processEvents();
        // processEvents does not run deleteLater deletions, so they are delivered explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QString TodaysLog()
    {
        QFile f(LogFilePath(QDate::currentDate()));
        // Gives an empty string when today's log does not exist or cannot be opened.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TMainDM DM;
    TManualUiClock Clock;
    TFakeChallengeRunner::TState Runner;
    TFakePartnerContent* Content = nullptr;
    TFakeIdleSource* Idle = nullptr;
    TNullTrayIcon* Tray = nullptr;
};

} // namespace qm::test
