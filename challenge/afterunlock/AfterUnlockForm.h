#pragma once
#include "core/ui/BaseForm.h"

#include <QImage>
#include <memory>

namespace qm {

class TTextBlock;
class TBottomBar;
class TPictureBox;
class TAfterUnlockSlideButton;

// The after-unlock screen: a picture, a text block and a slide button that
// dismisses it (result 1). Thank-you variant (Layout5 visible): shown after
// a passed challenge, with the thank-you picture and message. Partner
// variant (Layout5 hidden): the partner's start picture with "Courtesy of"
// its name. The content comes from Model::SplashContent(); a set
// PreviewImage replaces the picture. While it is up the challenge window is
// hidden; hiding it shows the challenge window again.
class TAfterUnlockForm : public TBaseForm {
    Q_OBJECT
public:
    TAfterUnlockForm(QWidget* parent, bool thankYou);
    ~TAfterUnlockForm() override;

    QImage PreviewImage;

    TTextBlock* Layout5() const { return FLayout5; }
    QWidget* SplashImage() const;
    QRectF PictureRect() const;
    QString CourtesyText() const { return FCourtesy; }
    QWidget* AfterUnLockBtn() const;
    // The slide (mouse down on the button or the touch area): 0.5 s up and
    // out, then the window ends with 1.
    void StartSlide();
    bool IsSliding() const;

protected:
    void FormShow() override;
    void FormHide() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Relayout();
    void AnimStep();

    QImage FPicture;
    QString FCourtesy;
    TPictureBox* FSplashImage = nullptr;
    TTextBlock* FLayout5 = nullptr;
    TTextBlock* FCourtesyText = nullptr;
    QWidget* FRectangle1 = nullptr;
    QWidget* FWhiteImage = nullptr;
    TBottomBar* FImage58 = nullptr;
    TAfterUnlockSlideButton* FButton = nullptr;
    QWidget* FLayout1 = nullptr;
    std::unique_ptr<IUiTimer> FAnimTimer;
    qint64 FAnimStart = -1;
    qreal FAnimFromY = 0;
};

} // namespace qm
