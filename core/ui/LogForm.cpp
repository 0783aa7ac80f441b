/*
 * Builds the log viewer page: a header with an icon and title, a read-only, unwrapped monospace
 * text area filled from the given lines, and a Close button that ends the dialog with mrOk. AddLog
 * appends to the same text area after construction. LogForm is a guarded global pointer that
 * becomes null once the form it points to is destroyed.
 */
#include "core/ui/LogForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qm {

// As a QPointer it clears itself when the form is deleted, so holders can test it before use.
QPointer<TLogForm> LogForm;

TLogForm::TLogForm(const QStringList& logList, QWidget* parent)
    : TBaseForm(parent, QStringLiteral("LogForm"))
{
    QWidget* page = BuildDesign(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 22, 18, 20);
    column->setSpacing(14);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(page);
    icon->setPixmap(UiPicture(QStringLiteral("log.svg"), QSize(34, 34), 4.0));
    auto* title = new QLabel(QStringLiteral("Log"), page);
    title->setObjectName(QStringLiteral("LogTitleLabel"));
    title->setFont(Theme::DesignFont(20, true));
    title->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    head->addWidget(icon);
    head->addSpacing(8);
    head->addWidget(title, 1);
    column->addLayout(head);

    FLogMemo = new QPlainTextEdit(page);
    FLogMemo->setObjectName(QStringLiteral("LogMemo"));
    FLogMemo->setReadOnly(true);
    // With no wrapping, each log entry stays on one line and long lines scroll sideways.
    FLogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(11);
    FLogMemo->setFont(mono);
    FLogMemo->setStyleSheet(QStringLiteral("QPlainTextEdit{background:white;color:#22313B;border:1px solid %1;"
                                           "border-radius:10px;padding:6px;}")
                                .arg(Theme::Css(Theme::CardLine)));
    // Each list item becomes one line; an empty list leaves the text area empty.
    FLogMemo->setPlainText(logList.join(QLatin1Char('\n')));
    column->addWidget(FLogMemo, 1);

    auto* yes = new TQMRectangle(page, QStringLiteral("Close"));
    yes->setObjectName(QStringLiteral("YesBtn"));
    yes->setFixedHeight(46);
    column->addWidget(yes);
    connect(yes, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    FinishCreate();
}

// Each call adds the string as a new paragraph at the end of the text already shown.
void TLogForm::AddLog(const QString& str) { FLogMemo->appendPlainText(str); }

} // namespace qm
