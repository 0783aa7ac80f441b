#pragma once
#include "core/ui/BaseForm.h"
#include "pictures/guide/GuideZoom.h"

class QLabel;
class QScrollArea;

namespace qm {

// The picture guide: two illustrated pages of advice on choosing faces,
// with pinch (or Ctrl and wheel) zoom from 1 to 2.5. The forward arrow goes
// to page 2 and closes there (1); the back arrow closes on page 1 (1) and
// goes back on page 2; the top-bar picture closes with 2.
class TGuideForm : public TBaseForm {
    Q_OBJECT
public:
    enum TPage { Page1 = 0, Page2 = 1, Page3 = 2, Page4 = 3 };

    explicit TGuideForm(QWidget* parent = nullptr);

    TPage CurrentPage() const { return FCurrentPage; }
    void setCurrentPage(TPage value);
    float Zoom() const { return FZoom.Zoom(); }
    void setZoom(float value);
    TGuideZoom& ZoomModel() { return FZoom; }
    void NavRigthClick();
    void NavLeftClick();
    QWidget* PageLayout() const { return FPageLayout; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TPage FCurrentPage = Page1;
    TGuideZoom FZoom;
    QScrollArea* FScrollBox = nullptr;
    QWidget* FPageLayout = nullptr;
    QLabel* FPicture = nullptr;
    QLabel* FCaption = nullptr;
};

} // namespace qm
