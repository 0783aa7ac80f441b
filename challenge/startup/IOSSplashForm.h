#pragma once
#include "core/services/PartnerContentService.h"
#include "core/ui/BaseForm.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;

namespace qm {

class TPictureView;
class TScreenLock;
class TSlideAnimation;
class TSplashForm;

// The lock-screen form: the program's main form and its first window. At
// start it opens the data module, places itself 30 px below the top of the
// screen and installs the lock (idle lock, manual lock, tray); it takes this
// start's partner pictures when it is first shown. Shown, it raises the
// black backdrop and waits as a slide-to-unlock screen; the slide opens the
// splash window, which leads through the first challenge to the main
// window. With a partner start picture it shows that picture first instead.
//
// The lock screen of a later lock is a copy of this form
// (TIOSSplashFormCopy) built from the same design.
class TIOSSplashForm : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int TopOffset = 30;
    static constexpr int BottomBarHeight = 98;
    static constexpr int SlideButtonWidth = 59;
    static constexpr int SlideButtonHeight = 47;

    // The main form: runs the whole creation (data module, pictures,
    // placement, lock).
    explicit TIOSSplashForm(QWidget* parent = nullptr);
    ~TIOSSplashForm() override;

    // Opens the data module when none exists; false when the program must
    // end. Replaceable for tests; by default it keeps one module for the
    // whole run.
    static std::function<bool()> CreateDataModule;
    // The lock screen's rotation, when the start began it before building
    // the form (taken, and cleared, by the main form); none: the form runs
    // the rotation itself.
    static std::shared_future<TSplashContent> PreparedSplashContent;

    // False when the data module could not be opened (the program ends).
    bool DataModuleReady() const { return FDataModuleReady; }
    TScreenLock* ScreenLock() const { return FScreenLock.get(); }
    // The pictures of this run: the main form takes them when it is first
    // shown (the start shows other windows while they are read).
    const TSplashContent& SplashContent() const { return FSplashContent; }
    TSplashForm* SplashWindow() const;

    // Design controls.
    TPictureView* Image1() const { return FImage1; }
    QWidget* Rectangle1() const { return FRectangle1; }
    QWidget* Image58() const { return FImage58; }
    QWidget* WhiteImage() const { return FWhiteImage; }
    QWidget* AfterUnLockBtn() const { return FAfterUnLockBtn; }
    QWidget* AfterUnlockLayout() const { return FAfterUnlockLayout; }
    TSlideAnimation& Anim() const { return *FAnim; }

    // The start's first showing: this lock screen, or, with a partner's
    // start picture, that picture over the backdrop while this form waits
    // hidden. The picture's window is then the first the user sees, and the
    // lock screen is not made in the window system before it is needed.
    void ShowFirst();
    // The full-screen black backdrop behind the program's windows, shown
    // once; nothing while the program ends.
    static void ShowBackdrop();

    // Mouse down on the slide area: the button rises and fades out.
    void AfterUnLockBtnMouseDown();

    // Where the form stands on a screen: 30 px below the top of the work
    // area, centred in it.
    static QPoint PlacementFor(const QRect& workArea, int width);

protected:
    struct TCopyTag {};
    // The lock-screen copy: the design only, no creation steps.
    TIOSSplashForm(QWidget* parent, TCopyTag);

    void FormShow() override;
    void FormClose() override;
    void setVisible(bool visible) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

    // End of the slide.
    virtual void AnimFinish();
    // Puts the slide button on the bottom bar and aims the slide at half the
    // picture's height.
    void PlaceSlideButton();
    void SetSlideOpacity(double opacity);
    bool IsMainForm() const { return FIsMainForm; }

    TSplashContent FSplashContent;

private:
    void BuildLockDesign();
    void FormCreate();
    void TakeSplashContent();
    void QueuePartnerStartScreen();
    void ShowPartnerStartScreen();
    void OpenSplashForm();

    bool FIsMainForm = false;
    bool FDataModuleReady = false;
    bool FSplashContentTaken = false;
    bool FSliding = false;
    std::unique_ptr<TScreenLock> FScreenLock;
    QPointer<TSplashForm> FSplashForm;

    TPictureView* FImage1 = nullptr;
    QWidget* FRectangle1 = nullptr;
    QWidget* FArfterUnlockBGImage = nullptr; // the program's mark and name (TBrandPictureView)
    QLabel* FStateLabel = nullptr;
    QWidget* FImage58 = nullptr;
    QWidget* FWhiteImage = nullptr;
    QWidget* FAfterUnLockBtn = nullptr;
    QWidget* FAfterUnlockLayout = nullptr;
    std::unique_ptr<TSlideAnimation> FAnim;
    std::unique_ptr<TSlideAnimation> FAnimAlpha;
};

// The main form while it exists.
extern QPointer<TIOSSplashForm> IOSSplashForm;

} // namespace qm
