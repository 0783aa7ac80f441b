#include "core/ui/NoticeForm.h"
#include "core/ui/DialogForm.h"
#include "core/ui/LongWords.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

namespace {
// A short notice reads as a headline, as the question window's text does;
// a longer one in the size of the program's running text.
constexpr int kHeadlineChars = 60;
} // namespace

TNoticeForm::TNoticeForm(const QString& text, const QString& picture, QWidget* parent)
    : TBaseForm(parent, QStringLiteral("NoticeForm"))
    , FText(text)
{
    QWidget* page = BuildDesign(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 44, 28, 30);
    column->setSpacing(0);

    const bool headline = text.size() <= kHeadlineChars;
    const QFont font = headline ? Theme::DesignFont(19, true) : Theme::DesignFont(15);
    FTextLabel = AddDialogHead(page, column, picture, BreakLongWords(text, QFontMetrics(font), TextWidth), font);
    FTextLabel->setTextFormat(Qt::PlainText);
    column->addStretch(1);

    FOkBtn = new TQMRectangle(page, QStringLiteral("OK"));
    FOkBtn->setObjectName(QStringLiteral("OkBtn"));
    FOkBtn->setFixedHeight(50);
    column->addWidget(FOkBtn);
    column->addStretch(2); // where the question window has its choices

    connect(FOkBtn, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    FinishCreate();
}

void TNoticeForm::reject() { done(mrOk); }

void TNoticeForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        done(mrOk);
        return;
    }
    TBaseForm::keyPressEvent(e);
}

} // namespace qm
