#pragma once
#include "core/services/MainMenuService.h"
#include "core/ui/BaseForm.h"

#include <QMap>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QGridLayout;

namespace qm {

// Windows of the menu owned by other exchange functions; each is shown
// modally over the menu and gives its modal result (8: the menu closes with
// 2). The program installs them at start (ProgramMenuWindows in
// MainMenuService.h); an entry without one says it is not available.
struct TMenuWindows {
    std::function<int(QWidget*)> CoverEditor;       // "Edit Cover": a new cover
    std::function<int(QWidget*)> PartnerEditor;     // "Edit Partner"
    std::function<int(QWidget*)> SharePlaces;       // "Share Places"
    std::function<int(QWidget*)> RestoreFlow;       // "Restore"
    std::function<int(QWidget*)> ShareDestinations; // "Share Dest"
    std::function<void(QWidget*)> RegionalUpdate;   // "Update"
};
TMenuWindows& MenuWindows();

// The settings menu of the main window: a grid of labelled pictures, each
// opening a window or setting a follow-up for the main window, and a list
// of entries hidden at creation (their actions stay). Results: 1, or 2 from
// the back arrow, the top bar's picture, the back key and a child window's
// result 8.
class TUpdateForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TUpdateForm(QWidget* parent = nullptr);
    ~TUpdateForm() override;

    const TMenuFollowUps& FollowUps() const { return FFollowUps; }
    // An entry by its label ("Personal Data", "Send Log", ...).
    QWidget* Entry(const QString& label) const { return FEntries.value(label); }
    QStringList EntryLabels() const { return FEntries.keys(); }
    void ClickEntry(const QString& label);
    // Shows the entries that creation hid (a maintenance view).
    void SetHiddenEntriesVisible(bool value);

    void PersonalLayoutClick();
    void CreditCardLayoutClick();
    void FaceChallengeLayoutClick();
    void ShowBaseMainForm(const QString& tab);
    // The faces window at a page, to close after its work there (no
    // challenge: the caller asked it already).
    void ShowFacesWindowAt(const QString& tab);
    void OpenBrowser(const QString& url);
    void SendLogs();
    void CloseByBack();

    static QStringList HiddenEntryLabels();

protected:
    void FormShow() override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    QWidget* AddEntry(QGridLayout* grid, int index, const QString& label, const QString& picture,
                      std::function<void()> action);
    // Hides the menu, runs the window, shows the menu again.
    int RunChild(const std::function<int()>& window);
    void RunOwned(const std::function<int(QWidget*)>& window, const QString& what);
    void WithChallenge(const std::function<void()> onPassed);

    TMenuFollowUps FFollowUps;
    QMap<QString, QWidget*> FEntries;
    std::unique_ptr<IUiTimer> FVideoTimer;
};

extern QPointer<TUpdateForm> UpdateForm;

} // namespace qm
