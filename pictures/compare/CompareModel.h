#pragma once
#include "challenge/library/ImageObject.h"
#include "pictures/compare/CompareImage.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace qm {

class IUiTimer;
class TCompareThread;
class TLibraryManager;
class TPrepareThread;
class TWorkerThread;

// Where the duplicate finder stands.
enum TCompareState {
    cmsIdle,         // created, nothing started yet (and after cleaning up)
    cmsNothing,      // no faces to compare (or they could not be read)
    cmsPreparing,    // the signatures are being made
    cmsReady,        // waiting for the work button ("Ready")
    cmsSearching,    // a search runs
    cmsPairShown,    // a pair is shown ("Continue")
    cmsPassEnded     // a pass ended; "Ready" follows after 1600 ms
};

enum TCompareSide { cmpLeft, cmpRight };

// One picture of the pair as the window shows it.
struct TCompareSideView {
    QString Kind;    // "Familiar Faces" or "LookALikes"
    QString ID;      // the face's row ID in decimal
    QImage Picture;  // the face's bitmap
    bool Flagged = false; // flagged for deletion: the picture is blanked
    bool IsEmpty() const { return Kind.isEmpty() && ID.isEmpty() && Picture.isNull(); }
};

// What the duplicate finder's window shows.
struct TCompareView {
    QString DialogText;
    bool WorkButtonVisible = false;
    QString WorkText;
    bool ProgressVisible = false;
    double ProgressPosition = 0; // 0 to 1
    QString ProgressText;
    TCompareSideView Left;
    TCompareSideView Right;
};

// The duplicate finder without its window: makes the signatures of the
// user's Familiar faces and LookALikes on a worker, searches pair after pair
// on another, shows each new pair, deletes faces (through the picture
// library, the database first) and records pairs the user declared
// different. The window drives it and draws View(); timers run on the UI
// clock (core/ui/UiClock.h). UI thread only.
//
// The faces come from the library's lists as they are loaded (the faces
// window's filter applies); the signature array holds Familiar faces first,
// then LookALikes, each in list order.
class TCompareModel : public QObject {
    Q_OBJECT
public:
    static constexpr int SliderMinimum = 70;
    static constexpr int SliderMaximum = 90;
    static constexpr int SliderDefault = 80;
    static constexpr int ProgressIntervalMs = 110;
    static constexpr int ReadyDelayMs = 1600;

    explicit TCompareModel(TLibraryManager& library, QObject* parent = nullptr);
    // Stops and waits for any worker; deletes nothing.
    ~TCompareModel() override;

    // The window's creation: cleans up and prepares 1 ms later.
    void Start();
    void PrepareWork();
    // Stops both workers and waits for them, applies pending deletions and
    // frees the signatures. Nothing reported by a worker before is acted on
    // afterwards.
    void CleanWork();
    // The work button: applies pending deletions, then searches on.
    void WorkButtonClick();
    void DoWork();
    // The delete buttons: flag a side of the shown pair for deletion.
    void DeleteClick(TCompareSide side);
    // The undo buttons: unflag a flagged side, else mark the pair as no
    // duplicates.
    void UndoClick(TCompareSide side);
    // Deletes the flagged faces; false (the face kept and unflagged, the user
    // told) when a delete failed.
    bool CheckDeleted();
    // Deletes the face at an array position from the database and the
    // library's lists; the signature is skipped from then on.
    bool DeleteImage(int index);
    // Records the shown pair as no duplicates in both directions.
    void MarkAsMistake();

    // Closing is possible in every state but while the preparation is set up.
    bool CanClose() const { return !FPreparing; }
    // Preparing or searching (help stays closed meanwhile).
    bool IsBusy() const;

    void SetSliderValue(double value);
    double SliderValue() const { return FSliderValue; }
    // 100 minus the slider value taken to the nearest integer.
    int Threshold() const;

    const TCompareView& View() const { return FView; }
    TCompareState State() const { return FState; }
    int Index() const { return FIndex; }
    int Founded() const { return FFounded; }
    int Total() const { return FTotal; }
    int PersonalCount() const { return FPCount; }
    int CommunityCount() const { return FCCount; }
    int DuplicatesCount() const { return FDuplicatesCount; }
    int PseudoIndex() const { return FPseudoIndex.load(); }
    bool Working() const { return FWorking; }
    bool NeedDeleteLeft() const { return FNeedDeleteLeft; }
    bool NeedDeleteRight() const { return FNeedDeleteRight; }
    bool HasPrepareWorker() const { return FPrepareThread != nullptr; }
    bool HasCompareWorker() const { return FCompareThread != nullptr; }
    const TCompareImageArray& CompareArray() const { return FCompareArray; }

    // A face was deleted: the faces window reloads its grid of that kind and
    // the import page.
    std::function<void(TImageObjectType kind)> OnFaceDeleted;
    // Lets the window paint what changed before a long step on the UI thread.
    std::function<void()> FlushDisplay;
    // Handed to every worker (see TWorkerThread::OnStep); tests.
    std::function<void(TWorkerThread& worker, int position)> OnWorkerStep;

signals:
    void ViewChanged();
    void HintRequested(const QString& text);

private:
    void AfterCreate();
    void OnPreparingWork();
    void OnWork();
    void OnReady();
    void OnComparing(int value);
    void OnPreparingFinish();
    void OnCompareThreadFinish(int index, int founded);
    void UpdateProgress(int position, int total, const QString& text);
    void StartTimer(int intervalMs, void (TCompareModel::*handler)());
    void StopWorkers();
    void ShowSide(TCompareSideView& side, int index);
    void ClearSides();
    TImageObject* FaceAt(int index) const;
    void Changed();
    void Flush();

    TLibraryManager& FLibrary;
    std::unique_ptr<IUiTimer> FCustomTimer;
    TCompareView FView;
    TCompareState FState = cmsIdle;
    double FSliderValue = SliderDefault;

    int FIndex = 0;
    int FFounded = 0;
    int FTotal = 0;
    std::atomic<int> FPseudoIndex{0};
    int FPCount = 0;
    int FCCount = 0;
    int FDuplicatesCount = 0;
    TCompareImageArray FCompareArray;
    bool FWorking = false;
    bool FPreparing = false;
    bool FNeedDeleteLeft = false;
    bool FNeedDeleteRight = false;
    std::unique_ptr<TCompareThread> FCompareThread;
    std::unique_ptr<TPrepareThread> FPrepareThread;
    // Every worker start and every clean-up makes a new run; a report of an
    // older run is dropped.
    quint64 FRun = 0;
};

} // namespace qm
