// The main window's ways to the other windows and back: the menu window and
// its follow-up flags, the group editor, the faces window after a challenge,
// and a file the program was asked to open.
#include "challenge/FacesWindowService.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/model/Model.h"
#include "core/services/MainMenuService.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "records/groups/GroupForm.h"
#include "records/main/RecordsForm.h"
#include "core/services/RouteWindowService.h"
#include "core/ErrorReporter.h"
#include "core/script/ScriptParser.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QListView>

namespace qm {

void TRecordsForm::UpdateBtnClick()
{
    QCoreApplication::processEvents();
    ClearFocus();
    hide();
    const TMenuFollowUps asked = MainMenu().ShowMenuWindow(this);
    FNewNeed = FNewNeed || asked.NewNeed;
    FRestoreUpdateForm = FRestoreUpdateForm || asked.RestoreUpdateForm;
    FSettingsNeed = FSettingsNeed || asked.SettingsNeed;
    FGroupsNeed = FGroupsNeed || asked.GroupsNeed;
    FRefreshNeed = FRefreshNeed || asked.RefreshNeed;
    if (IsProgramExiting())
        return;
    if (FNewNeed) {
        FNewNeed = false;
        Rectangle21Click(); // the list comes back when the editor has closed
        FRestoreUpdateForm = false;
    } else if (FSettingsNeed) {
        FSettingsNeed = false;
        FTask->Start(TaskDelayMs); // the start screen; the list stays hidden
    } else if (FGroupsNeed) {
        FGroupsNeed = false;
        OpenGroupsEditor();
    } else {
        ComeBack();
        if (FRefreshNeed)
            PreparePathsGrid();
        else
            ScrollToTop();
    }
}

void TRecordsForm::OpenGroupsEditor()
{
    auto* editor = new TGroupForm;
    ClearFocus();
    HideOnTimer();
    int result = mrNone;
    ShowModalDetached([&] { result = editor->exec(); });
    const int chosen = editor->SelectedGroupIndex;
    FreeForm(editor);
    if (IsProgramExiting())
        return;
    // names and places may have changed: the title and the list follow the
    // groups manager's order
    if (result == mrOk && chosen >= 0 && chosen < Model::GroupManager().GroupCount()) {
        SetGroupMode(true);
        FIsHistory = false;
        FCurrentGroup = chosen;
        SetClickedGroupButton(chosen);
    }
    SetTitle(GroupTitle(FCurrentGroup));
    PreparePathsGrid();
    ComeBack();
}

void TRecordsForm::NavRigthLayoutClick(const QString& pack)
{
    HideOnTimer();
    QPointer<TRecordsForm> self(this);
    ShowModalDetached([self, pack] {
        ChallengeRunner().Run(self, [self, pack](bool passed) {
            if (!self || !passed)
                return;
            // the faces window reads the pack once it is shown
            if (!pack.isEmpty())
                Model::AttachFilePath() = pack;
            self->LoadUserSettings("NavRigthLayoutClick");
            if (!self->FAniIndicator)
                return;
            IFacesWindowService& faces = FacesWindow();
            if (!faces.Exists())
                self->FAniIndicator->show();
            self->ClearFocus();
            faces.ShowAtTab(self, QStringLiteral("AddTab"));
            self->FAniIndicator->hide();
        });
    });
    if (!self)
        return;
    ComeBack();
    if (FRefreshNeed)
        PreparePathsGrid();
    else
        ScrollToTop();
}

void TRecordsForm::CheckAttachFile()
{
    const QString path = Model::AttachFilePath();
    if (path.isEmpty())
        return;
    // acted on once
    Model::AttachFilePath().clear();
    LogFileAdd(QStringLiteral("TRecordsForm.CheckAttachFile: ") + path);
    if (path.endsWith(QLatin1String(".qmf")))
        NavRigthLayoutClick(path);
    else if (path.endsWith(QLatin1String(".qid")))
        Rectangle21Click(path);
}

void TRecordsForm::FileHanded()
{
    if (Model::AttachFilePath().isEmpty())
        return;
    // In front: shown, not on its way out, and no window of ours above it
    // (the others run modally over it, and the lock hides it).
    const bool inFront = isVisible() && !IsHidePending() && !TBaseForm::IsParked(this) &&
                         (!QApplication::activeModalWidget() || QApplication::activeModalWidget() == this);
    if (!inFront || IsProgramExiting())
        return; // the next showing acts on it
    raise();
    activateWindow();
    CheckAttachFile();
}

void TRecordsForm::OpenNavigator(const QPointF& point)
{
    FOpeningNavigator = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FOpeningNavigator};
    LogFileAdd(QStringLiteral("OpenNavigator 1"));
    const int id = FList.IdOfRow(FGrid->indexAt(point.toPoint()).row());
    if (id < 0)
        return;
    LogFileAdd(QStringLiteral("OpenNavigator 2"));
    TPathRecord* record = GetRecord(id, true);
    if (!record)
        return;
    QString address;
    {
        TScriptParser parser;
        LogFileAdd(QStringLiteral("OpenNavigator 3"));
        try {
            if (FList.IsFailed(id))
                throw std::runtime_error("the destination's script cannot be read");
            parser.ParseOperationsText(record->Command);
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("ParseOperationsText error:") + QString::fromUtf8(e.what()));
            ShowErrorMessage(QStringLiteral("Error while opening navigator"));
            return;
        }
        LogFileAdd(QStringLiteral("OpenNavigator 4"));
        TServiceInfo* service = parser.ServiceInfo();
        address = QStringLiteral("%1 %2 %3 %4")
                      .arg(service->GetZip(), service->GetState(), service->GetCity(), service->GetAddress());
    }
    // The route window lives in the web module, loaded now if not yet.
    IRouteWindowService* routes = RouteWindows();
    if (!routes) {
        LogFileAdd(QStringLiteral("OpenNavigator: the route window is not available"));
        ShowErrorMessage(QStringLiteral("Error while opening navigator"));
        return;
    }
    QPointer<TBaseForm> route = routes->Prepare(address);
    LogFileAdd(QStringLiteral("OpenNavigator 5"));
    LogFileAdd(QStringLiteral("OpenNavigator 6"));
    ClearFocus();
    LogFileAdd(QStringLiteral("OpenNavigator 7"));
    HideOnTimer();
    ShowModalDetached([route] {
        if (route)
            route->exec();
    });
    if (route)
        route->hide();
    ComeBack();
    ScrollToTop();
}

} // namespace qm
