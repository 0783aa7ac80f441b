/*
 * Builds the window that reports a failed link and routes each failure report. ShowLinkFailure
 * logs every report, then passes it to the process-wide sink if SetLinkFailureSink installed one.
 * Otherwise it shows the form modally, unless the run is non-interactive or the process is not a
 * widget application. The form stacks its widgets in one column on the page from BuildDesign and
 * calls FinishCreate last; Copy Address hands the stored address to the clipboard service.
 */
#include "core/ui/LinkFailureForm.h"
#include "core/LogFile.h"
#include "core/text/ClipboardService.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm {

namespace {
// A function-local static is created on first use, so the sink is usable whatever the order of
// static initialization; it stays empty until set.
std::function<void(const QString&, const QString&)>& FailureSink()
{
    static std::function<void(const QString&, const QString&)> sink;
    return sink;
}

// Gives the three text labels the same look: centred, word-wrapped, on a transparent background,
// in ink colour.
QLabel* Text(QWidget* parent, const QString& name, const QString& text, qreal px, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(Theme::DesignFont(px, bold));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    return label;
}
} // namespace

TLinkFailureForm::TLinkFailureForm(const QString& address, const QString& reason, QWidget* parent)
    : TBaseForm(parent, QStringLiteral("LinkFailureForm"))
    , FAddress(address)
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(26, 34, 26, 30);
    column->setSpacing(0);

    auto* emblem = new QLabel(page);
    emblem->setObjectName(QStringLiteral("GlobeImage"));
    emblem->setAlignment(Qt::AlignCenter);
    emblem->setPixmap(UiPicture(QStringLiteral("globe.svg"), QSize(56, 56), 4.0));
    column->addWidget(emblem);
    column->addSpacing(18);
    column->addWidget(Text(page, QStringLiteral("TitleLabel"), QStringLiteral("This link cannot be opened"), 20, true));
    column->addSpacing(12);
    FReason = Text(page, QStringLiteral("ReasonLabel"), reason, 15, false);
    column->addWidget(FReason);
    column->addSpacing(22);
    column->addWidget(Text(page, QStringLiteral("AddressCaption"), QStringLiteral("Its address:"), 14, true));
    column->addSpacing(6);

    FAddressEdit = new QLineEdit(address, page);
    FAddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    FAddressEdit->setReadOnly(true);
    FAddressEdit->setFont(Theme::DesignFont(14));
    // With the cursor at 0, a long address shows its start rather than its end.
    FAddressEdit->setCursorPosition(0);
    FAddressEdit->setStyleSheet(QStringLiteral("#AddressEdit{background:white;border:1px solid %1;border-radius:6px;"
                                               "padding:6px;color:%2;}")
                                    .arg(Theme::Css(Theme::CardLine), Theme::Css(Theme::Ink)));
    column->addWidget(FAddressEdit);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    FCloseBtn = new TQMRectangle(page, QStringLiteral("Close"));
    FCloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    FCloseBtn->SetFill(Theme::Muted);
    FCopyBtn = new TQMRectangle(page, QStringLiteral("Copy Address"));
    FCopyBtn->setObjectName(QStringLiteral("CopyBtn"));
    // Both buttons get the same height and stretch factor 1, so they split the row evenly.
    for (TQMRectangle* b : {FCloseBtn, FCopyBtn}) {
        b->setFixedHeight(44);
        buttons->addWidget(b, 1);
    }
    column->addLayout(buttons);

    connect(FCopyBtn, &QAbstractButton::clicked, this, [this] { CopyAddress(); });
    // Close ends the dialog with mrOk and the back arrow with mrCancel, so the two results can be
    // told apart.
    connect(FCloseBtn, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    connect(TopBar()->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrCancel); });
    FinishCreate();
}

void TLinkFailureForm::CopyAddress()
{
    TClipboardService* clipboard = ClipboardSvc();
    // Without a clipboard service nothing happens and no hint appears.
    if (!clipboard)
        return;
    clipboard->SetText(FAddress);
    ShowBaseHint(QStringLiteral("Address copied"));
}

void ShowLinkFailure(const QString& address, const QString& reason)
{
    LogFileAdd(QStringLiteral("ShowLinkFailure: %1: %2").arg(address, reason));
    // A set sink takes precedence even in interactive runs; the log line has already been written
    // on either path.
    if (const auto& sink = FailureSink()) {
        sink(address, reason);
        return;
    }
    // Also returns when there is no application object or only a core one, since a window needs a
    // QApplication.
    if (qEnvironmentVariableIntValue("QM_NONINTERACTIVE") == 1 || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    TLinkFailureForm form(address, reason);
    form.exec();
}

void SetLinkFailureSink(std::function<void(const QString& address, const QString& reason)> sink)
{
    // Passing an empty function restores the window path.
    FailureSink() = std::move(sink);
}

} // namespace qm
