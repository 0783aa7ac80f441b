#pragma once
#include "pictures/faces/FaceEditorPage.h"

#include <QImage>
#include <QPointer>

class QLabel;

namespace qm {

class TQMRectangle;

// The face editor page until the editor lands: the white frame with the
// picture of the edit, two sources (the picture guide and a picture from
// the clipboard), Save and Cancel. No positioning, cropping or effects.
class TFaceEditorPageStandIn final : public IFaceEditorPage {
public:
    explicit TFaceEditorPageStandIn(TBaseMainForm& form);
    ~TFaceEditorPageStandIn() override;

    QWidget* Widget() override;
    void PrepareAcquireTab() override;
    void SetSubTab(TCurrentAcquireSubTab value) override { FSubTab = value; }
    TCurrentAcquireSubTab SubTab() const override { return FSubTab; }
    void AssignFullImage(const QImage& image) override;
    bool IsFrameEmpty() const override { return FPicture.isNull(); }
    QImage FrameBitmap() const override { return FPicture; }
    void ClearFrame() override;
    void ClearHistory() override {}
    void CancelEdit() override;
    void ToggleMenu() override {}
    void HideMenus() override {}
    QRectF SourceRect(const QString& source) const override;
    QImage SourcePicture(const QString& source) const override;
    void RunSource(const QString& source) override;

private:
    void ShowPicture();

    TBaseMainForm& FForm;
    QPointer<QWidget> FPage;
    QLabel* FFrame = nullptr;
    QWidget* FGuide = nullptr;
    QWidget* FClipboard = nullptr;
    QImage FPicture;
    TCurrentAcquireSubTab FSubTab = casAcquire;
};

} // namespace qm
