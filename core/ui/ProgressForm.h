#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>

class QLabel;
class QProgressBar;

namespace qm {

// The progress window of long jobs (zipping, importing). The caller sets the
// text and the bar. The back key and Escape do not close it.
class TProgressForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);
    QLabel* ProgressLabel() const { return FProgressLabel; }
    QProgressBar* ProgressBar() const { return FProgressBar; }
    void reject() override {} // not closable by key

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    QLabel* FProgressLabel;
    QProgressBar* FProgressBar;
};

extern QPointer<TProgressForm> ProgressForm;

} // namespace qm
