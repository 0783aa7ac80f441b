#pragma once
#include "core/ui/BaseForm.h"
#include "pictures/imageeditor/ImageEditorModel.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>

class QDialog;
class QLabel;

namespace qm {

class TEditorButton;
class TEffectSlider;
class TExplorerForm;
class TImageEditorFrame;


// The stand-alone picture editor: Acquire (bring a picture in: a file, a
// pack received from another device or picked here, the picture guide, a
// web search), Position (move, zoom, rotate, flip, crop on the face),
// Enhance (the effects of TQMEffects, each revertible until the next) and
// Studio (hand the picture back). mmAcquire edits a 140 x 140 picture,
// mmShield a cover (handed back as 571 x 857). The caller reads
// ResultBitmap(), Index() and the modal result: 1 (back, picture kept), 2
// (cancelled), 8 (the caller closes as well), 11 (Studio: the picture, then
// the cover album).
class TImageEditorForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TImageEditorForm(QWidget* parent = nullptr);
    ~TImageEditorForm() override;

    TImageEditorModel& Model() { return FModel; }
    TMainMode MainMode() const { return FModel.MainMode(); }
    void SetMainMode(TMainMode mode);
    // The picture to start from and then its index (-1 for a new one).
    void SetOriginalBitmap(const QImage& picture, int index = -1);
    int Index() const { return FModel.Index(); }
    const QImage& ResultBitmap() const { return FResultBitmap; }
    TTabMode TabMode() const { return FTabMode; }
    TTrackBarMode TrackBarMode() const { return FTrackBarMode; }
    QWidget* Control(const QString& name) const { return FControls.value(name); }
    TImageEditorFrame* Frame() const { return FFrame; }
    TEffectSlider* Slider(int which) const; // 0 top, 1 middle, 2 bottom

    // The list a picked picture file is meant for (the question names it).
    bool ImportsToPersonal = true;
    // Modal windows (picker, guide) and the shared Yes/No question; tests
    // replace them.
    static std::function<int(QDialog& dialog)> ExecModal;
    static std::function<int(QWidget* over, const QString& question)> Ask;

    // --- tabs and leaving
    void TabButtonClick(int tag);
    void SetTabMode(TTabMode mode);
    // 1 back, 2 the logo, 3 Cancel.
    void CloseButtonsClick(int tag);
    void SaveBtnClick();
    void OpenAlbum();

    // --- Acquire
    void AquireButtonsClick(int tag); // 1 file, 3 pack, 4 guide, 5 camera
    void AcquireTagClick();
    void ImportImage(TExplorerForm* picker);
    bool ImportImageFile(const QString& path);
    // Asks whether the pack is to be imported and, on Yes, reads it; true
    // when the user said Yes (whatever the pack held).
    bool ImportZipFile(const QString& path);

    // --- Position (by tag) and the hold buttons (1 zoom in .. 6 left)
    void PositionButtonsClick(int tag);
    void PositionHoldStep(int tag);
    void AutoCrop();

    // --- Enhance
    void SetEffectType(int code);
    void TrackBarChange();
    void EffectTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Build();
    TEditorButton* AddButton(const QString& name, const QString& picture, const QString& caption, const QRect& at,
                             int layout);
    void SetTrackBarMode(TTrackBarMode mode);
    void SetImageEditorActiveControl(QWidget* control);
    void ApplyModeLayout();
    void Redraw();
    void MakeResult();
    void HideForChild();
    void ShowAfterChild();

    TImageEditorModel FModel;
    TTabMode FTabMode = tmAcquire;
    TTrackBarMode FTrackBarMode = tbmNone;
    QImage FResultBitmap;
    QWidget* FPage = nullptr;
    QWidget* FRoot = nullptr;
    QWidget* FFrameRect = nullptr;
    TImageEditorFrame* FFrame = nullptr;
    QHash<QString, QWidget*> FControls;
    QList<QWidget*> FAcquireGroup, FPositionGroup, FEnhanceGroup;
    QWidget* FSliderLayout = nullptr;
    TEffectSlider* FSliders[3] = {nullptr, nullptr, nullptr};
    QWidget* FActiveControl = nullptr;
    std::unique_ptr<IUiTimer> FHoldTimer;
    std::unique_ptr<IUiTimer> FEffectTimer;
    int FHoldTag = 0;
    QString FZipPath;
    bool FWasVisible = false;
};

// The picture area of the editor's frame: paints the picture in its place
// and lets the picture be dragged on the Position tab.
class TImageEditorFrame : public QWidget {
    Q_OBJECT
public:
    TImageEditorFrame(TImageEditorForm& form, QWidget* parent);
    std::function<bool()> CanDrag;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    TImageEditorForm& FForm;
    bool FDragging = false;
    QPointF FStart;
    int FStartShiftX = 0;
    int FStartShiftY = 0;
};

} // namespace qm
