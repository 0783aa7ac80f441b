#include "core/ui/NoticeForm.h"
#include "core/ui/DialogForm.h"
#include "core/ui/LongWords.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qm {

namespace {
// A short notice reads as a headline, as the question window's text does;
// a longer one in the size of the program's running text.
constexpr int kHeadlineChars = 60;
// The height of text the page holds between the emblem and OK (design
// units); a taller text scrolls there.
constexpr int kTextRoom = 300;

// A carriage return alone (as the merges' counts are parted) breaks the line
// as a line feed does.
QString WithLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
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
    const QFontMetrics metrics(font);
    const QString lines = WithLineBreaks(text);
    const bool scrolls =
        metrics.boundingRect(QRect(0, 0, TextWidth, 1 << 20), Qt::TextWordWrap, lines).height() > kTextRoom;
    QScrollArea* area = nullptr;
    int width = TextWidth;
    if (scrolls) {
        area = new QScrollArea(page);
        area->setObjectName(QStringLiteral("TextArea"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        area->viewport()->setAutoFillBackground(false);
        width -= area->verticalScrollBar()->sizeHint().width();
    }
    FTextLabel = AddDialogHead(page, column, picture, BreakLongWords(lines, metrics, width), font);
    FTextLabel->setTextFormat(Qt::PlainText);

    FOkBtn = new TQMRectangle(page, QStringLiteral("OK"));
    FOkBtn->setObjectName(QStringLiteral("OkBtn"));
    FOkBtn->setFixedHeight(50);
    if (area) {
        // the text takes the room above OK and scrolls there
        column->removeWidget(FTextLabel);
        FTextLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        area->setWidget(FTextLabel);
        column->addWidget(area, 1);
        column->addSpacing(20);
        column->addWidget(FOkBtn);
    } else {
        column->addStretch(1);
        column->addWidget(FOkBtn);
        column->addStretch(2); // where the question window has its choices
    }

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
