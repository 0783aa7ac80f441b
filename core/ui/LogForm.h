#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>
#include <QStringList>

class QPlainTextEdit;

namespace qm {

// The log viewer: the in-memory log of the challenge timings (the caller
// hands its lines in) and a Close button (result 1).
class TLogForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TLogForm(const QStringList& logList = {}, QWidget* parent = nullptr);
    void AddLog(const QString& str);
    QPlainTextEdit* LogMemo() const { return FLogMemo; }

private:
    QPlainTextEdit* FLogMemo;
};

extern QPointer<TLogForm> LogForm;

} // namespace qm
