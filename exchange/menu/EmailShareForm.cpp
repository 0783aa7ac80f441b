/*
 * Shows the share form. The user types a receiver address, and Save or Enter validates it, sends
 * the invitation through the installed sender or the default SendEmailShareKey, shows a thank-you
 * hint and closes two seconds later. The sender's name and partner code are read once, when the
 * form is built. EmailShareForm points at the live form while it exists, and ShowEmailShareForm
 * runs one form modally in place of a caller, which it hides and then shows again.
 */
#include "exchange/menu/EmailShareForm.h"
#include "core/MainDM.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "exchange/menu/EmailAddress.h"
#include "exchange/menu/EmailInvitation.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm {

QPointer<TEmailShareForm> EmailShareForm;

namespace {
// One sender is shared by every form through a function-local static. SetSender replaces it for
// all later sends, and an empty sender selects SendEmailShareKey.
TEmailShareForm::TSender& Sender()
{
    static TEmailShareForm::TSender s;
    return s;
}

// Gives the form's labels a shared look: centred, word-wrapped and on a transparent background.
QLabel* Text(QWidget* parent, const QString& name, qreal size, bool bold, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::DesignFont(size, bold));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(colour)));
    return label;
}
} // namespace

void TEmailShareForm::SetSender(TSender sender) { Sender() = std::move(sender); }

TEmailShareForm::TEmailShareForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("EmailShareForm"))
{
    // The global points at the newest form, and the destructor clears it only if it still points
    // here.
    EmailShareForm = this;
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 26, 28, 24);
    column->setSpacing(0);

    auto* emblem = new QLabel(page);
    emblem->setObjectName(QStringLiteral("ShareImage"));
    emblem->setAlignment(Qt::AlignCenter);
    emblem->setPixmap(UiPicture(QStringLiteral("share-app.svg"), QSize(64, 64), 4.0));
    column->addWidget(emblem);
    column->addSpacing(12);
    QLabel* caption = Text(page, QStringLiteral("CaptionLabel"), 21, true, Theme::Ink);
    caption->setText(QStringLiteral("Share Quillmere"));
    column->addWidget(caption);
    column->addSpacing(10);
    QLabel* text = Text(page, QStringLiteral("LabelText"), 14, false, Theme::Muted);
    text->setText(QStringLiteral("Share Quillmere with family and friends. It's Free! We'll send a link to the email "
                                 "address you provide.") +
                  QLatin1Char('\n'));
    column->addWidget(text);
    column->addSpacing(14);

    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("ReceiverCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#ReceiverCard{background:white;border:1px solid %1;border-radius:14px;}")
                            .arg(Theme::Css(Theme::CardLine)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 8, 14, 8);
    FNameEdit = new QLineEdit(card);
    FNameEdit->setObjectName(QStringLiteral("NameEdit"));
    FNameEdit->setPlaceholderText(QStringLiteral("friend@example.com"));
    FNameEdit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    FNameEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    FNameEdit->setFont(Theme::DesignFont(16));
    FNameEdit->setMinimumHeight(36);
    FNameEdit->setStyleSheet(QStringLiteral("QLineEdit{color:%1;background:transparent;border:none;}")
                                 .arg(Theme::Css(Theme::Ink)));
    row->addWidget(FNameEdit, 1);
    QLabel* receiver = Text(card, QStringLiteral("ReceiverLabel"), 12, true, Theme::Muted);
    receiver->setText(QStringLiteral("Receiver"));
    row->addWidget(receiver);
    column->addWidget(card);
    column->addSpacing(12);

    FSelfieRectangle = new QWidget(page);
    FSelfieRectangle->setObjectName(QStringLiteral("SelfieRectangle"));
    auto* selfieRow = new QHBoxLayout(FSelfieRectangle);
    selfieRow->setContentsMargins(4, 0, 4, 0);
    FSelfieCheck = new QCheckBox(QStringLiteral("Include Selfies"), FSelfieRectangle);
    FSelfieCheck->setObjectName(QStringLiteral("SelfieCheck"));
    selfieRow->addWidget(FSelfieCheck);
    column->addWidget(FSelfieRectangle);
    // The selfie option is built but stays hidden, and nothing here shows it.
    FSelfieRectangle->hide();
    column->addStretch(1);

    const TDialogButtonRow buttons = TDialogButtonRow::Add(page, column, QStringLiteral("SaveBtn"));
    FUndoBtn = buttons.Undo;
    FSaveBtn = buttons.Save;
    FSaveBtn->AddPicture(QStringLiteral("SendImage"), QStringLiteral("send.svg"));

    FCloseTimer = UiClock().CreateTimer();
    // The timer stops itself first, so the form closes once, with mrOk, two seconds after a send.
    FCloseTimer->SetHandler([this] {
        FCloseTimer->Stop();
        done(mrOk);
    });

    TTopBar* bar = TopBar();
    bar->NavRigth()->setVisible(false);
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrOk); });
    // The top picture is the only path that closes with mrCancel. The back arrow, Undo and the
    // timer give mrOk.
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrCancel); });
    connect(FUndoBtn, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    connect(FSaveBtn, &QAbstractButton::clicked, this, [this] { SaveBtnClick(); });
    connect(FNameEdit, &QLineEdit::returnPressed, this, [this] { SaveBtnClick(); });
    connect(FNameEdit, &QLineEdit::textChanged, this, [this](const QString& t) { NameEditChange(t); });

    // The name is read only when the main data module exists and its user database is open.
    // Otherwise SenderName stays empty.
    if (TMainDM* dm = TMainDM::Instance(); dm && dm->UserDB().IsOpen())
        SenderName = ReadSenderName(dm->UserDB());
    SenderPartner = ReadSenderPartner();
    FinishCreate();
}

TEmailShareForm::~TEmailShareForm()
{
    // Stopped so that the handler, which calls done on this form, cannot run after the form is
    // gone.
    FCloseTimer->Stop();
    if (EmailShareForm == this)
        EmailShareForm = nullptr;
}

bool TEmailShareForm::IsCloseTimerActive() const { return FCloseTimer->IsActive(); }

void TEmailShareForm::NameEditChange(const QString& text)
{
    // setText below emits textChanged again, but the second pass finds nothing to lower and
    // returns, so there is no loop. Example: typing "B" turns the entry into "b".
    const QString lowered = LowerFirstLetter(text);
    if (lowered == text)
        return;
    // setText moves the cursor to the end, so the old position is restored to keep editing in
    // place.
    const int cursor = FNameEdit->cursorPosition();
    FNameEdit->setText(lowered);
    FNameEdit->setCursorPosition(cursor);
}

void TEmailShareForm::SaveBtnClick()
{
    FNameEdit->clearFocus();
    const QString address = FNameEdit->text();
    // An empty entry does nothing and shows no hint.
    if (address.isEmpty())
        return;
    if (!IsValidEmail(address)) {
        ShowBaseHint(QStringLiteral("InValid Email Address"));
        return;
    }
    // An installed sender takes precedence. Otherwise the built-in invitation is sent.
    if (Sender())
        Sender()(address, SenderName, SenderPartner);
    else
        SendEmailShareKey(address, SenderName, SenderPartner);
    // The hint and the close timer do not wait for the outcome of the send.
    ShowBaseHint(QStringLiteral("Thanks for Sharing\nQuillmere!"));
    FCloseTimer->Start(2000);
}

int ShowEmailShareForm(QWidget* caller)
{
    // Only a caller that was visible is hidden and shown again. A hidden caller stays hidden.
    const bool wasVisible = caller && caller->isVisible();
    if (wasVisible)
        caller->hide();
    // The form is parented to the caller's top-level window, or has no parent when there is no
    // caller.
    auto* form = new TEmailShareForm(caller ? caller->window() : nullptr);
    const int result = form->exec();
    FreeForm(form);
    if (wasVisible)
        caller->show();
    // The result is 1 from the back arrow, Undo or the close timer, and 2 from the top picture.
    return result;
}

} // namespace qm
