#pragma once
#include "core/services/InAppBrowserService.h"

namespace qm {

class TBrowserForm;

// The in-app browser service of the program: one shared TBrowserForm
// (uBrowserForm.BrowserForm), made by Prepare, shown modally over the
// caller and freed when its showing ends.
class TBrowserFormService final : public IInAppBrowserService {
public:
    ~TBrowserFormService() override;
    bool Exists() const override;
    void Prepare(const TBrowserValues& values) override;
    TBrowserValues Values() const override;
    int ShowModal(QWidget* caller) override;
    void Free() override;
    bool IsKeyboardShown() const override;
    TBrowserForm* Form() const;

private:
    bool FShowing = false;
};

} // namespace qm
