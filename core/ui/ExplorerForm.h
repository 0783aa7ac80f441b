#pragma once
#include "core/ui/BaseForm.h"
#include "core/ui/FileBrowser.h"

#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;

namespace qm {

class TRoundButton;

// The program's own file-open window. The caller sets the purpose, the
// handler and the start folder, then shows it modally: the handler is told
// of each clicked file that suits the purpose; it reads SelectedFile and,
// when it took the file, calls SetNeedClose(true), which closes the picker
// with result 1 after 500 ms. Backing out of the top level gives 2. The
// path line shows the folder listed and takes a typed folder or file
// (Enter): a folder is listed, a file of the purpose is chosen as if
// clicked. A typed path that leads nowhere, or to a file of another kind,
// is answered on the line below the path, which stays until the path is
// edited or another folder is listed.
class TExplorerForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TExplorerForm(QWidget* parent = nullptr);
    ~TExplorerForm() override;

    void SetActionType(TActionType value);
    TActionType ActionType() const { return FActionType; }
    QString SelectedFile() const { return FSelectedFile; }
    std::function<void(TExplorerForm*)> OnFileSelected;
    void SetNeedClose(bool value);
    bool NeedClose() const { return FNeedClose; }
    void SetCustomPath(const QString& path_tr);
    QStringList FilterListFileExt() const { return FBrowser.Filter(); }

    // Lists a folder (empty: the top level).
    void TotalWork(const QString& path_tr, bool clear);
    QString CurrentPath() const { return FCurrentPath; } // empty at the top level
    void FileBrowserListItemClick(int row);
    void FileBrowserBackBtnClick();
    void FileBrowserPathEntered();

    QListWidget* FileBrowserList() const { return FFileBrowserList; }
    QLineEdit* FileBrowserPathEdit() const { return FFileBrowserPathEdit; }
    QLabel* FileBrowserPathMessage() const { return FFileBrowserPathMessage; }
    // The answer to a typed path while it shows; empty otherwise.
    QString PathMessage() const;
    QLabel* FileBrowserHeaderLabel() const { return FFileBrowserHeaderLabel; }
    bool IsCloseTimerActive() const { return FCloseTimer->IsActive(); }

    void reject() override; // Escape and closing: backed out (2)

protected:
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void AddFileBrowserListItem(const std::vector<TFileBrowserEntry>& list);
    void ChooseFile(const QString& path);
    void ShowPathMessage(const QString& text);
    void HidePathMessage();
    TActionType FActionType = atNone;
    QString FSelectedFile;
    bool FNeedClose = false;
    TFileBrowser FBrowser;
    QString FCurrentPath;
    QPixmap FBitmapFolder;
    QPixmap FBitmapFile;
    std::unique_ptr<IUiTimer> FCloseTimer;
    QListWidget* FFileBrowserList;
    QLineEdit* FFileBrowserPathEdit;
    QLabel* FFileBrowserPathMessage;
    QLabel* FFileBrowserHeaderLabel;
    TRoundButton* FFileBrowserBackBtn;
};

// The latest picker.
extern QPointer<TExplorerForm> ExplorerForm;

} // namespace qm
