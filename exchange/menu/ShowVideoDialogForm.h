#pragma once
#include "core/ui/BaseForm.h"

#include <QList>
#include <memory>

class QLabel;
class QPushButton;

namespace qm {


// The help-video question: what the short narrated video shows and two
// answers. "Display Video" and the right arrow close with 6, "Skip Video"
// and the left arrow with 7. When shown, each text grows from size 10 to 19
// in half a second on the windows' clock.
class TShowVideoDialogForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TShowVideoDialogForm(QWidget* parent = nullptr);
    ~TShowVideoDialogForm() override;

    static constexpr qreal StartFontSize = 10;
    static constexpr qreal EndFontSize = 19;
    static constexpr int GrowMs = 500;

    const QList<QLabel*>& Texts() const { return FTexts; }
    qreal CurrentFontSize() const { return FFontSize; }
    QPushButton* YesBtn() const { return FYesBtn; }
    QPushButton* NoBtn() const { return FNoBtn; }

    void reject() override;

protected:
    void FormShow() override;

private:
    void GrowTick();
    void ApplyFontSize(qreal size);

    QList<QLabel*> FTexts;
    QPushButton* FYesBtn;
    QPushButton* FNoBtn;
    std::unique_ptr<IUiTimer> FGrowTimer;
    qint64 FGrowStart = 0;
    qreal FFontSize = EndFontSize;
};

// The help-video question of the menu's first showing: asked at most once
// per run, and only when the user database was created at this start.
class TVideoQuestion {
public:
    // Called when the menu shows: true the first time in this run when the
    // program started on a new user database (the question is then due).
    static bool ShouldAsk(bool isFirstStartProgram);
    static bool IsVideoDialogFirstShow();
    static void ResetForTests();

    // Shows the question over the caller (hidden meanwhile) and, on 6,
    // minimises the program's windows and opens the help video in Chrome,
    // else in the desktop's browser (OpenLink: a video that cannot be
    // opened is said so, with its address to copy). Returns the question's
    // result.
    static int Ask(QWidget* caller);
    // The opener of the video's address; Chrome then the default handler
    // unless a test sets one (empty: back to those).
    using TOpener = std::function<void(const QString& url)>;
    static void SetOpener(TOpener opener);
    static void OpenVideo(const QString& url);
};

} // namespace qm
