#include "exchange/menu/MainMenuService.h"

#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ProgressForm.h"
#include "exchange/backup/RestoreCommand.h"
#include "exchange/content/PartnerEditor.h"
#include "exchange/content/PartnersForm.h"
#include "exchange/covers/CoverLoop.h"
#include "exchange/impexp/ImpExpFormWindow.h"
#include "exchange/impexp/SharePlacesForm.h"
#include "records/main/RecordsForm.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace qm {

void TMainMenuService::OpenMenuAfterFacesWindow()
{
    if (RecordsForm)
        RecordsForm->SettingsTimer().Start(TRecordsForm::SettingsIntervalMs);
}

TMenuFollowUps TMainMenuService::ShowMenuWindow(QWidget* caller)
{
    LogFileAdd(QStringLiteral("TUpdateForm shown"));
    auto* form = new TUpdateForm;
    if (caller)
        form->move(caller->pos());
    form->exec();
    const TMenuFollowUps followUps = form->FollowUps();
    FreeForm(form);
    return followUps;
}

namespace {

// A window shown modally and freed; its modal result.
template <class TForm>
int ExecAndFree(QWidget* parent)
{
    auto* form = new TForm(parent);
    const int result = form->exec();
    FreeForm(form);
    return result;
}

} // namespace

TMenuWindows ProgramMenuWindows()
{
    TMenuWindows w;
    // the loop gives 2 when one of its windows ended with 8
    w.CoverEditor = [](QWidget* menu) {
        return TCoverLoop(qobject_cast<TBaseForm*>(menu)).EditShield() == 2 ? 8 : mrOk;
    };
    w.PartnerEditor = [](QWidget* menu) { return ExecAndFree<TPartnersForm>(menu); };
    w.SharePlaces = [](QWidget* menu) { return ExecAndFree<TSharePlacesForm>(menu); };
    // The restore runs on its own, like the import/export window's restore
    // button on a window never shown: a cancel ends the restore, not the menu.
    w.RestoreFlow = [](QWidget*) {
        TRestoreWindows ui;
        TRestoreCommand(ui).Run(nullptr);
        return int(mrOk);
    };
    w.ShareDestinations = [](QWidget* menu) { return TImpExpFormWindow().Show(menu); };
    w.RegionalUpdate = [](QWidget* menu) { RunRegionalUpdate(menu); };
    return w;
}

void RunRegionalUpdate(QWidget* menu)
{
    // One update at a time; the menu stays usable (and can be closed) while
    // the listing is read and the archive downloads.
    static bool running = false;
    if (running)
        return;
    running = true;
    const QPointer<QWidget> waiting(menu);
    const auto notice = [waiting](const QString& text, int holdMs = TBaseForm::BaseHintHoldMs) {
        if (auto* form = qobject_cast<TBaseForm*>(waiting.data()))
            form->ShowBaseHint(text, holdMs);
        else
            LogFileAdd(text);
    };
    TPartnerEditor editor(TMainDM::RequireUserDB());
    QEventLoop loop;
    bool filesCame = false;
    bool checked = false;
    TPartnerEditor::TRegionalCheck check = TPartnerEditor::rcNoServer;
    editor.ImportArchive = [](const QString& path) {
        return TPartnersForm::ImportArchive ? TPartnersForm::ImportArchive(path) : false;
    };
    editor.OnDownloadStart = [menu, notice] {
        notice(QStringLiteral("Downloading..."), TBaseForm::BaseHintHoldMs);
        if (!ProgressForm)
            ProgressForm = new TProgressForm(menu);
        ProgressForm->ProgressLabel()->setText(QStringLiteral("Downloading..."));
        ProgressForm->show();
    };
    editor.OnDownloadProgress = [](int percent) {
        if (ProgressForm)
            ProgressForm->ProgressBar()->setValue(percent);
    };
    editor.OnArchivesDone = [&](bool came) {
        filesCame = came;
        loop.quit();
    };
    // Closing the menu ends the wait; what is under way stops with the editor.
    QMetaObject::Connection left;
    if (auto* dialog = qobject_cast<QDialog*>(menu))
        left = QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    notice(QStringLiteral("Checking..."), 120000);
    try {
        editor.DownloadRegionalArchive([&](TPartnerEditor::TRegionalCheck c) {
            check = c;
            checked = true;
            if (c != TPartnerEditor::rcNewer)
                loop.quit();
        });
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("UpdateRegionalDestinations error: ") + QString::fromUtf8(e.what()));
        checked = true;
    }
    if (!checked || (check == TPartnerEditor::rcNewer && editor.IsDownloading()))
        loop.exec();
    QObject::disconnect(left);
    if (!checked) {
        // the menu was closed before the server answered
    } else if (check != TPartnerEditor::rcNewer) {
        notice(TPartnerEditor::Notice(check));
    }
    // The bar goes whether a file came or not.
    FreeForm(ProgressForm);
    if (filesCame && RecordsForm)
        RecordsForm->SetRefreshNeed(true);
    running = false;
}

} // namespace qm
