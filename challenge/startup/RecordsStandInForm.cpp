/*
 * A dialog window that lists the user's destinations under their group headings, offers a button
 * to the start screen and asks before it closes. The constructor only builds the layout. The first
 * showing does the one-time work: it fills the list, arms the idle lock and starts thread 1 of the
 * threads manager. FillList reads groups and records afresh on every call. The start screen opens
 * through QDialog::open, and its Settings result is passed on to the faces window's settings tab.
 */
#include "challenge/startup/RecordsStandInForm.h"
#include "challenge/FacesWindowService.h"
#include <QTimer>
#include "challenge/lock/ScreenLock.h"
#include "challenge/startscreen/FirstVideoForm.h"
#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/model/GroupsManager.h"
#include "core/model/Model.h"
#include "core/model/RecordsManager.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QVBoxLayout>
#include <exception>

namespace qm {

TRecordsStandInForm::TRecordsStandInForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("RecordsForm"))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Destinations"), page);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(Theme::DesignFont(22, true));
    heading->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    column->addWidget(heading);
    column->addSpacing(10);

    FList = new QListWidget(page);
    FList->setObjectName(QStringLiteral("PathsGrid"));
    FList->setFocusPolicy(Qt::NoFocus);
    FList->setSelectionMode(QAbstractItemView::NoSelection);
    FList->setFont(Theme::DesignFont(15));
    FList->setStyleSheet(QStringLiteral("QListWidget{background:white;border:1px solid %1;border-radius:8px;color:%2;"
                                        "padding:4px;} QListWidget::item{padding:6px 8px;}")
                             .arg(Theme::Css(Theme::CardLine), Theme::Css(Theme::Ink)));
    column->addWidget(FList, 1);
    column->addSpacing(14);

    auto* home = new TQMRectangle(page, QStringLiteral("Start screen"));
    home->setObjectName(QStringLiteral("HomeBtn"));
    home->setFixedHeight(44);
    home->SetFill(Theme::Ink);
    home->SetShadow(false);
    column->addWidget(home);
    connect(home, &QAbstractButton::clicked, this, [this] { OpenStartScreen(); });

    TopBar()->NavLeft()->Picture()->hide();
    TopBar()->NavRigth()->Picture()->hide();
    FinishCreate();
}

void TRecordsStandInForm::FillList()
{
    // Clearing first means a repeated call rebuilds the list instead of appending to it.
    FList->clear();
    try {
        TGroupsManager& groups = Model::GroupManager();
        groups.LoadFromDB();
        TRecordsManager records;
        records.LoadFromDB(false);
        // Names are collected per group id in their load order; null and deleted records are left
        // out.
        QMap<int, QStringList> byGroup;
        for (const auto& r : records.RecordsList())
            if (r && !r->IsDeleted)
                byGroup[r->GroupID] << r->Name;
        QFont groupFont = Theme::DesignFont(13, true);
        for (int i = 0; i < groups.GroupCount(); ++i) {
            const TGroupItem g = groups.GetGroups(i);
            // take removes the group's bucket, so anything left in byGroup afterwards belongs to
            // no listed group.
            const QStringList names = byGroup.take(g.id);
            // A group with no live destination gets no heading.
            if (names.isEmpty())
                continue;
            auto* header = new QListWidgetItem(g.name.toUpper(), FList);
            header->setFont(groupFont);
            header->setForeground(Theme::Muted);
            for (const QString& name : names)
                new QListWidgetItem(QStringLiteral("   ") + name, FList);
        }
        // Destinations whose group id matched no group come last, without a heading, in ascending
        // group id order (QMap order).
        for (auto it = byGroup.cbegin(); it != byGroup.cend(); ++it)
            for (const QString& name : it.value())
                new QListWidgetItem(QStringLiteral("   ") + name, FList);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TRecordsForm.FillList error: ") + QString::fromUtf8(e.what()));
    }
    // The placeholder shows both for an empty database and for a read that failed before adding
    // anything.
    if (FList->count() == 0) {
        auto* empty = new QListWidgetItem(QStringLiteral("No destinations yet"), FList);
        empty->setForeground(Theme::Muted);
        empty->setTextAlignment(Qt::AlignCenter);
    }
}

void TRecordsStandInForm::FormShow()
{
    TBaseForm::FormShow();
    // FormShow runs on every showing; this guard limits the list load, the lock arming and the
    // thread start to the first one.
    if (FShownOnce)
        return;
    FShownOnce = true;
    FillList();
    // the idle lock runs from the main window's first showing on
    if (TScreenLock* lock = TScreenLock::Instance())
        lock->ArmIdleLock();
    FThreadsManager.StartThread(1);
}

void TRecordsStandInForm::OpenStartScreen()
{
    // WA_DeleteOnClose frees the start screen when it closes, so no pointer to it is kept here.
    auto* start = new TFirstVideoForm;
    start->setAttribute(Qt::WA_DeleteOnClose);
    // Until the menu window lands, its Settings tile goes straight to the
    // faces window's challenge settings, as the menu would.
    connect(start, &QDialog::finished, this, [this](int result) {
        if (result != TFirstVideoForm::srSettings)
            return;
        // The zero timer defers opening the faces window until the finished signal's handling has
        // returned.
        QTimer::singleShot(0, this, [this] {
            IFacesWindowService& faces = FacesWindow();
            // The close-after-work flag is set only for the duration of ShowAtTab and is cleared
            // as soon as it returns.
            faces.SetNeedCloseAfterWork(true);
            faces.ShowAtTab(this, QStringLiteral("SplashSettingsTab"));
            faces.SetNeedCloseAfterWork(false);
        });
    });
    start->open();
}

void TRecordsStandInForm::closeEvent(QCloseEvent* e)
{
    // Unless the program is already exiting, the close goes on only when YesNoMessage returns 6.
    // Any other answer ignores the event, and the window stays open.
    if (!IsProgramExiting() && YesNoMessage(QStringLiteral("Are you sure you want to exit?")) != 6) {
        e->ignore();
        return;
    }
    TBaseForm::closeEvent(e);
    // done(1) ends the dialog with result 1, which emits finished to whoever waits on this window.
    done(1);
}

// Left empty so that Escape and other reject paths cannot close the window; only the closeEvent
// path ends it.
void TRecordsStandInForm::reject() {}

} // namespace qm
