#include "challenge/engine/DefaultIque.h"
#include "challenge/ChallengeModel.h"
#include "challenge/afterunlock/AfterUnlockErrorForm.h"
#include "challenge/engine/ChallengeEngine.h"
#include "challenge/engine/LockOutPolicy.h"
#include "challenge/grid/IqueForm.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/stats/ChallengeStats.h"
#include "challenge/stats/Ticks.h"
#include "core/LogFile.h"
#include "core/MainThread.h"
#include "core/ProgramExit.h"
#include "core/VaultCheck.h"
#include "core/ui/ModalResults.h"
#include "core/ui/WinSplashForm.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QRandomGenerator>

namespace qm {

std::function<void(TIqueForm*)> OnIqueFormShown;

namespace {
QRandomGenerator* gRandom = nullptr;
std::function<qint64()> gWallClock;
bool gRunning = false;

QString What(const std::exception& e) { return QString::fromUtf8(e.what()); }

void ReloadPictures(bool withFilter)
{
    TLibraryManager& library = Model::LibraryManager();
    try {
        library.ClearSession();
        library.ClearUserSession();
        if (withFilter)
            library.ReloadWithCurrentFilter();
        else
            library.LoadPersonalAndCommunityFromDB();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("ShowDefaultIque: the pictures could not be reloaded: ") + What(e));
    }
}

// Once the vault's check lets writes go on: the way on from the challenge
// (the main window, the window left at the lock) never waits for it. The
// figures it gives are taken in on the main thread.
void StoreStatistics(const std::vector<quint32>& ticks, int errors)
{
    if (ticks.empty())
        return; // (nothing to count)
    try {
        VaultCheck::WhenWritable(LibraryUserDB(), [ticks, errors, settings = Model::CurrentSettings,
                                                   familiar = Model::LibraryManager().GetPersonalCount()](TSqliteConnection& db) {
            const std::optional<TActStored> stored = TChallengeStats::WriteACT(db, ticks, errors, settings, familiar);
            if (!stored)
                return;
            if (OnMainThread())
                TChallengeStats::TakeIn(*stored);
            else if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [taken = *stored] { TChallengeStats::TakeIn(taken); }, Qt::QueuedConnection);
        });
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("StoreACT error: ") + What(e));
    }
}
} // namespace

QRandomGenerator& ChallengeRandom() { return gRandom ? *gRandom : *QRandomGenerator::system(); }
void SetChallengeRandom(QRandomGenerator* rng) { gRandom = rng; }
bool IsChallengeRunning() { return gRunning; }
void SetChallengeWallClock(std::function<qint64()> clock) { gWallClock = std::move(clock); }
std::function<qint64()> ChallengeWallClock() { return gWallClock; }

void ShowDefaultIque(const std::function<void(bool)>& proc)
{
    const auto report = [&proc](bool passed) {
        if (proc)
            proc(passed);
    };
    // After the exit routine the databases are closed: no grid is built
    // from them (every picture would read as damaged).
    if (IsProgramExiting()) {
        LogFileAdd(QStringLiteral("ShowDefaultIque: the program is ending"));
        report(false);
        return;
    }
    if (gRunning) {
        // a challenge is already on screen; it alone decides
        LogFileAdd(QStringLiteral("ShowDefaultIque: a challenge is already running"));
        report(false);
        return;
    }
    delete IqueForm.data();

    const TCurrentSettings settings = Model::CurrentSettings;
    if (settings.CountMode == iqmNone) {
        Model::DisableCancelAction = false;
        report(true);
        return;
    }
    gRunning = true;
    TLibraryManager& library = Model::LibraryManager();
    const bool filtered = library.HasFilter();
    if (filtered)
        ReloadPictures(false);

    TLockOutPolicy policy(gWallClock);
    TChallengeEngine engine(library, ChallengeRandom(), policy);
    auto* form = new TIqueForm(nullptr);
    form->SetEngine(&engine);
    engine.SetView(form);

    bool madeBackdrop = false;
    if (!WinSplash) {
        WinSplash = new TFormWinSplash(nullptr);
        WinSplash->show();
        madeBackdrop = true;
    }
    form->setModal(true);
    engine.Start(settings.CountMode, settings.UserImageCount);
    form->SetNotProtected(!engine.IsProtecting());
    if (engine.State() != csLockedOut)
        form->show();

    int result = mrNone;
    {
        QEventLoop loop;
        QObject::connect(form, &QDialog::finished, &loop, [&](int r) {
            result = r;
            loop.quit();
        });
        if (OnIqueFormShown)
            OnIqueFormShown(form);
        if (form->result() == mrNone && result == mrNone)
            loop.exec(QEventLoop::DialogExec);
    }
    engine.SetView(nullptr);
    delete form;
    delete AfterUnlockErrorForm.data();
    // the backdrop goes with the challenge, also when another window made it
    Q_UNUSED(madeBackdrop);
    delete WinSplash.data();

    // (a challenge that the exit ended leaves the closed databases alone)
    if (!IsProgramExiting()) {
        if (filtered)
            ReloadPictures(true);
        StoreStatistics(engine.TicksArray(), engine.ErrorPresent());
    }
    gRunning = false;
    report(result == mrOk);
}

} // namespace qm
