#include "challenge/ProgramStart.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace qm {
namespace {
// Stands in for the lock screen and the main window until they are built.
class TStartStandInForm : public QWidget {
public:
    TStartStandInForm()
    {
        setObjectName(QStringLiteral("IOSSplashForm"));
        setWindowTitle(QStringLiteral("Quillmere"));
        resize(360, 527);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(QStringLiteral("Quillmere\n\nThe vault is open."), this);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        QWidget::closeEvent(e);
        ProgramExit();
    }
};
} // namespace

bool StartProgram()
{
    static TMainDM dataModule;
    if (!dataModule.DataModuleCreate())
        return false;
    auto* form = new TStartStandInForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return true;
}

} // namespace qm
