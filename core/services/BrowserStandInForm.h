#pragma once
#include "core/services/InAppBrowserService.h"
#include "core/ui/BaseForm.h"

#include <QPointer>

class QLabel;
class QLineEdit;

namespace qm {

class TQMRectangle;

// Stands in for the program's own browser window until the bridge installs
// it: shows the address of the destination and opens it in the user's
// default browser on request. It never shows, copies or hands on any of
// the destination's credentials. The back arrow ends it with 1, the top bar
// picture with 2.
class TBrowserStandInForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TBrowserStandInForm(QWidget* parent = nullptr);

    void SetValues(const TBrowserValues& values);
    const TBrowserValues& Values() const { return FValues; }
    // Opens the address in the default browser; false when it has none that
    // a browser can take (not an http or https address).
    bool OpenInDefaultBrowser();

    QLineEdit* AddressEdit() const { return FAddress; }
    TQMRectangle* OpenButton() const { return FOpen; }

protected:
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    TBrowserValues FValues;
    QLineEdit* FAddress = nullptr;
    QLabel* FNote = nullptr;
    TQMRectangle* FOpen = nullptr;
};

// The stand-in service: one shared stand-in window.
class TBrowserStandInService final : public IInAppBrowserService {
public:
    bool Exists() const override { return !FForm.isNull(); }
    void Prepare(const TBrowserValues& values) override;
    TBrowserValues Values() const override;
    int ShowModal(QWidget* caller) override;
    void Free() override;
    bool IsKeyboardShown() const override { return false; }
    TBrowserStandInForm* Form() const { return FForm.data(); }

private:
    QPointer<TBrowserStandInForm> FForm;
    bool FShowing = false;
};

} // namespace qm
