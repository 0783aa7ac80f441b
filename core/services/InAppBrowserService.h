#pragma once
#include "core/script/LoginType.h"

#include <QString>
#include <memory>

class QWidget;

namespace qm {

// What a caller hands the in-app browser for one showing: the address to
// open and the values the page scripts may put into its forms.
struct TBrowserValues {
    QString Url;       // the address to open, without blanks at its ends
    QString SecondUrl; // the destination's next web address, or empty
    QString Login;     // user name
    QString Pwd;       // password
    QString Email;
    QString Tel;
    QString Content;
    bool IsLoginMain = false; // the user name (not the e-mail) signs in
    bool AutoLogin = false;
    TLoginType LoginType = ltDefault;
    bool NeedRefreshUrl = true;       // open Url once the window is shown
    bool BrowseWithoutScript = false; // plain browsing: no page scripts, no paste bar
};

// The word the page scripts receive for the auto sign-in flag: "true" when
// set, "fasle" when not (the spelling the page scripts test for).
QString AutoLoginText(bool autoLogin);

// The program's own browser window, as the records windows, the faces
// windows and the menu use it: prepare the shared window with the values of
// one destination (or a plain address), show it modally over the caller,
// and it is freed when it closes. The bridge installs the real window
// (bridge/browser/BrowserFormService.h); without it nothing is shown.
// UI thread only.
class IInAppBrowserService {
public:
    virtual ~IInAppBrowserService() = default;
    // Whether the shared window is allocated (prepared and not freed yet).
    virtual bool Exists() const = 0;
    // Creates the shared window when there is none and sets every value of
    // it; nothing of an earlier opening carries over.
    virtual void Prepare(const TBrowserValues& values) = 0;
    // The values of the shared window; empty values without one.
    virtual TBrowserValues Values() const = 0;
    // Shows the prepared window modally at the caller's place and frees it
    // when it has closed. Returns its modal result: 1 the back or forward
    // arrow with no page to go to, 2 the top bar or the back key, 3, 4 and 5
    // the navigation tabs "Places", "Personal" and "ID/Cards". Without a
    // prepared window nothing is shown and the result is 0.
    virtual int ShowModal(QWidget* caller) = 0;
    // Frees the shared window when it still exists (it stays allocated when
    // Chrome took the destination instead); not while it is shown.
    virtual void Free() = 0;
    // True while the browser has been told that the on-screen keyboard is
    // shown; false at creation and after it was hidden.
    virtual bool IsKeyboardShown() const = 0;
};

// The service in force; until one is set, one that shows nothing (ShowModal
// logs and gives 0).
IInAppBrowserService& InAppBrowser();
// nullptr: back to the one that shows nothing.
void SetInAppBrowserService(std::unique_ptr<IInAppBrowserService> service);

} // namespace qm
