#pragma once
#include "core/ui/FileBrowser.h"
#include "pictures/editor/AcquireEditor.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>

class QDialog;
class QLabel;

namespace qm {

class TEditorButton;
class TEffectSlider;
class TExplorerForm;
class TFrameView;
class TQMRectangle;

// What the face editor's page needs of the faces window around it.
class IAcquirePageHost {
public:
    virtual ~IAcquirePageHost() = default;
    // The window: dialogs are shown over it while it hides.
    virtual QWidget* HostWindow() = 0;
    // Save: the frame stored as the face being edited, then its finish.
    virtual void SaveFace() = 0;
    // Studio: the same without closing the window.
    virtual void StudioSave() = 0;
    // Cancel on the first and the last sub-page: leave the editor for the
    // tab to return to (the page has emptied itself).
    virtual void LeaveEditor() = 0;
    // "Main Menu": leave without saving for the main window's menu.
    virtual void MainMenu() = 0;
    virtual void RefreshFaceCounts() = 0;
    // The picture guide.
    virtual void ShowGuide() = 0;
    // SHARED: a face pack from another user's device.
    virtual void ReceiveSharedPack() = 0;
    // Whether a face is being edited (the web search is offered only then).
    virtual bool IsEditingFace() const = 0;
    // Whether picked picture files go to the own faces (else the look-alikes).
    virtual bool ImportsToPersonal() const = 0;
    // A short note to the user over the window, for holdMs (0: the
    // window's usual time).
    virtual void ShowHint(const QString& text, int holdMs = 0) = 0;
};

// The face editor's page ("AcquireTab"): the white frame with the picture,
// the four sub-pages (sources, position, enhance, studio) with their
// buttons, the effect sliders, Cancel and Save, and the two menus. The
// logic is TAcquireEditor's; the page shows it and forwards the user.
class TAcquirePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 527;

    TAcquirePage(IAcquirePageHost& host, QWidget* parent = nullptr);
    ~TAcquirePage() override;

    TAcquireEditor& Editor() { return FEditor; }

    // Shows modal windows (picker, question); tests replace it.
    static std::function<int(QDialog& dialog)> ExecModal;
    // The in-app file picker for that purpose on the folder, shown through
    // exec; each file clicked goes to onSelected; the picker is freed after.
    static void RunFilePicker(TActionType type, const QString& folder, std::function<void(TExplorerForm*)> onSelected,
                              const std::function<int(QDialog&)>& exec = ExecModal);
    // The question before a picked picture file is taken: its name and the
    // list it is meant for.
    static QString ImportQuestion(const QString& file, bool toPersonal);
    // Asks whether the picked file is to be imported; tests replace it.
    std::function<bool(QWidget* over, const QString& question)> AskImport;
    // The address of the web picture search (a setting).
    static QString FaceSearchAddress();
    static constexpr const char* FaceSearchAddressKey = "Pictures/FaceSearchAddress";

    // --- as the window uses the page
    void PrepareAcquireTab();
    void SetCurrentAcquireSubTab(TCurrentAcquireSubTab tab);
    TCurrentAcquireSubTab SubTab() const { return FEditor.SubTab(); }
    void AssignFullImage(const QImage& image);
    bool IsFrameEmpty() const { return !FEditor.HasPicture(); }
    QImage FrameBitmap() const { return FEditor.FrameBitmap(); }
    void ClearFrame();
    void ClearHistory();
    void ToggleMenu();
    void HideMenus();
    QRectF SourceRect(const QString& source) const;
    QImage SourcePicture(const QString& source) const;
    void RunSource(const QString& source);

    // --- the page's own actions (public for the window's menus and tests)
    void AcquireCloudClick();    // DEVICE
    void AcquireCameraClick();   // CAMERA
    void AcquireClipboardClick(); // SHARED
    void AcquireTagClick();      // INTERNET
    void AcquireClipboard2Click(); // CLIPBOARD
    void AcquireGuideClick();    // GUIDE
    void OnImportImageFile(TExplorerForm* picker);
    // A picture handed over by another program, with its rotation in
    // degrees: taken in by AfterGalleryTimer 100 ms later, once the window
    // shows.
    void SetGalleryPicture(const QString& path, int orient);
    void AfterGalleryTimer();
    bool ImportImageFile(const QString& fileName);
    void PositionCropClick();
    void PositionRotateLeftClick();
    void PositionRotateRightClick();
    void PositionFlipClick();
    void CheckQMEffects(TQMEffectsType effect);
    void EnhanceSmoothClick();
    void HueChannelClick(int tag);
    void ImageEditorSaveBtnClick();
    void StudioLayoutClick();
    void Image36Click(); // Cancel
    void MainMenuClick();
    void ClearQMEffectsButton();
    void ClearTrackBars();
    void SetImageEditorActiveControl(QWidget* control);
    QWidget* ImageEditorActiveControl() const { return FActive; }

    // Controls by name (tests and the window).
    QWidget* Control(const QString& name) const;
    TEffectSlider* Slider(int tag) const;
    QString ScaleLabelText() const;
    bool ScaleLabelVisible() const;

private:
    void Build();
    TEditorButton* AddButton(const QString& name, const QString& picture, const QString& caption, const QRect& at,
                             int layout, qreal lineStart = 37, qreal lineEnd = 8);
    QWidget* BuildMenu(const QString& name, const QStringList& entries, const std::vector<std::function<void()>>& actions);
    void ApplySubTab(TCurrentAcquireSubTab tab);
    void ShowFrame();
    void OnSliderChanged(int tag);
    void HoldButton(TEditorButton* button, TAcquireEditor::THoldAction action);
    void ShowLabel(const QString& text);
    QWidget* Host() const;
    void HideHost();
    void ShowHostAgain();

    IAcquirePageHost& FHost;
    TAcquireEditor FEditor;
    std::unique_ptr<IUiTimer> FCustomTimer;
    QString FGalleryPath;
    int FGalleryOrient = 0;
    QPointer<QWidget> FActive;
    bool FSlidersAttached = false;
    bool FHostWasVisible = false;

    QWidget* FFrameBox = nullptr;  // Rectangle5
    TFrameView* FFrame = nullptr;  // AcquireImage
    QLabel* FEmptyImage = nullptr; // EmptyImage
    QLabel* FLabelScalePercents = nullptr;
    QHash<QString, QWidget*> FControls;
    QList<QWidget*> FSources;
    QList<QWidget*> FPositionControls;
    QList<TEditorButton*> FEffectButtons;
    QWidget* FTrackBtnLayout = nullptr;    // AcquireTrackBtnLayout
    QWidget* FTrackHueBtnLayout = nullptr; // AcquireTrackHueBtnLayout
    TEffectSlider* FTrackBar = nullptr;    // AcquireTrackBar, tag 1 (green)
    TEffectSlider* FTrackBar1 = nullptr;   // AcquireTrackBar1, tag 2 (red)
    TEffectSlider* FTrackBar2 = nullptr;   // AcquireTrackBar2, tag 3 (blue)
    QList<TEditorButton*> FBottomButtons;  // Studio, Acquire, Position, Enhance
    QWidget* FImportMenu = nullptr;        // ImportMenuRectangle
    QWidget* FPositionMenu = nullptr;      // PositionMenuRectangle
};

} // namespace qm
