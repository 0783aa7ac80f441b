#pragma once
#include "core/ui/BaseForm.h"
#include "pictures/compare/CompareModel.h"

#include <array>
#include <memory>

class QLabel;
class QProgressBar;

namespace qm {

class TClickArea;
class TComparePicture;
class TCompareTrackBar;
class TLibraryManager;
class TQMRectangle;

// The duplicate finder's window: the user's Familiar faces and LookALikes
// are searched pair by pair for pictures that look alike; each pair is shown
// side by side, and either face can be deleted (when the search goes on or
// the window closes) or the pair recorded as two different faces. The work
// itself is TCompareModel's; the window shows it and passes the clicks on.
// Closes with 2 (back, top bar, Escape) unless the preparation is being set
// up; closing stops the workers, waits for them and deletes flagged faces.
class TCompareForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TCompareForm(TLibraryManager& library, QWidget* parent = nullptr);
    explicit TCompareForm(QWidget* parent = nullptr);
    ~TCompareForm() override;

    TCompareModel& Model() { return *FModel; }

    // Handlers.
    void HelpImageClick();
    void TopBGImageClick();
    void WorkButtonClick();
    void DeleteRectange1Click() { FModel->DeleteClick(cmpLeft); }
    void DeleteRectange2Click() { FModel->DeleteClick(cmpRight); }
    void UndoRectangle1Click() { FModel->UndoClick(cmpLeft); }
    void UndoRectangle2Click() { FModel->UndoClick(cmpRight); }

    void done(int result) override;
    void reject() override;

protected:
    void FormClose() override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    struct TSide {
        QLabel* Kind = nullptr;       // CompareLabel1/2
        QLabel* ID = nullptr;         // CompareIDLabel1/2
        TComparePicture* Picture = nullptr; // CompareImage1/2
        TQMRectangle* Delete = nullptr;     // DeleteRectange1/2
        TQMRectangle* Undo = nullptr;       // UndoRectangle1/2
    };
    QWidget* BuildSide(QWidget* page, int number, TSide& side);
    void UpdateView();
    void UpdateSide(TSide& side, const TCompareSideView& view);
    void CleanWork();

    std::unique_ptr<TCompareModel> FModel;
    std::array<TSide, 2> FSides;
    QLabel* FDialogLabel = nullptr;
    TQMRectangle* FWorkButton = nullptr;
    QLabel* FProgressLabel = nullptr;
    QProgressBar* FProgressBar = nullptr;
    TCompareTrackBar* FTrackBar = nullptr;
    TClickArea* FHelp = nullptr;
};

} // namespace qm
