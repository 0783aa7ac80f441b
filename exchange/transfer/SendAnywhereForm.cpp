#include "exchange/transfer/SendAnywhereForm.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/files/FileRoutines.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/LayoutScaling.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/RoundButton.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "exchange/transfer/SendAnywhere.h"
#include "exchange/transfer/TransferKeyEdit.h"
#include "exchange/transfer/TransferKeyValidator.h"
#include "exchange/transfer/TransferSettings.h"
#include "platform/transfer/ReceivedName.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qm {

QPointer<TSendAnywhereForm> SendAnywhereForm;

namespace {

const QString kPartialSuffix = QStringLiteral(".sendanywhere");
const QString kCanceled = QStringLiteral("Canceled");
const QColor kFailureColour{0xB3, 0x26, 0x1E};
constexpr int kPageMargin = 28; // left and right of the page
constexpr int kCardPadding = 16; // left and right inside a card
// What a card leaves its content across: the page's design width less the
// margins, the padding and the card's line.
constexpr int kCardContentWidth = int(kDesignWidth) - 2 * kPageMargin - 2 * kCardPadding - 2;

QLabel* Caption(QWidget* parent, const QString& name, qreal size, bool bold, const QColor& color)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(Theme::DesignFont(size, bold));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;border:none;").arg(Theme::Css(color)));
    return label;
}

// A white card with a small caption on top; its column takes the content.
QWidget* Card(QWidget* parent, const QString& name, const QString& caption, QVBoxLayout*& column)
{
    auto* card = new QWidget(parent);
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid %2;border-radius:14px;}")
                            .arg(name, Theme::Css(Theme::CardLine)));
    column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, 12, kCardPadding, 14);
    column->setSpacing(4);
    QLabel* label = Caption(card, name + QStringLiteral("Caption"), 12, true, Theme::Muted);
    label->setText(caption);
    column->addWidget(label);
    return card;
}

} // namespace

TSendAnywhereForm::TSendAnywhereForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("SendAnywhereForm"))
{
    SendAnywhereForm = this;
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kPageMargin, 26, kPageMargin, 24);
    column->setSpacing(0);

    auto* emblem = new QLabel(page);
    emblem->setObjectName(QStringLiteral("EmblemImage"));
    emblem->setAlignment(Qt::AlignCenter);
    emblem->setPixmap(UiPicture(QStringLiteral("transfer.svg"), QSize(64, 64), 4.0));
    column->addWidget(emblem);
    column->addSpacing(14);
    FTitleLabel = Caption(page, QStringLiteral("TitleLabel"), 21, true, Theme::Ink);
    column->addWidget(FTitleLabel);
    column->addSpacing(8);
    FDialogLabel = Caption(page, QStringLiteral("DialogLabel"), 14, false, Theme::Muted);
    FDialogLabel->setText(QStringLiteral("Attempting to connect"));
    FDialogLabel->setMinimumHeight(40);
    column->addWidget(FDialogLabel);
    column->addSpacing(18);

    // Sending: the key to pass on.
    QVBoxLayout* keyColumn = nullptr;
    FKeyCard = Card(page, QStringLiteral("KeyCard"), QStringLiteral("KEY FOR THE RECEIVER"), keyColumn);
    // The key's forty digits, in two lines of four groups: broken where
    // KeyForDisplay breaks it, never within a line, in a font whose line of
    // four groups fits the card (the page is never narrower than its design,
    // whatever it is scaled to).
    FCodeText = Caption(FKeyCard, QStringLiteral("CodeText"), 21, true, Theme::Ink);
    FCodeText->setWordWrap(false);
    FCodeText->setFont(KeyTextFont());
    FCodeText->setMinimumHeight(46);
    FCodeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Until there is a key, the card says where it comes from.
    FKeyPlaceholder = Caption(FKeyCard, QStringLiteral("KeyPlaceholder"), 14, false, Theme::Muted);
    FKeyPlaceholder->setText(QStringLiteral("The key appears here once you press Send"));
    auto* keyCell = new QGridLayout;
    keyCell->addWidget(FCodeText, 0, 0);
    keyCell->addWidget(FKeyPlaceholder, 0, 0);
    keyColumn->addLayout(keyCell);
    column->addWidget(FKeyCard);

    // Receiving: the key typed by the user.
    QVBoxLayout* codeColumn = nullptr;
    FCodeRectangle = Card(page, QStringLiteral("CodeRectangle"), QStringLiteral("KEY FROM THE SENDER"), codeColumn);
    // The key's forty digits, in two lines of four groups as the sender
    // sees them.
    FCodeEdit = new TTransferKeyEdit(FCodeRectangle);
    FCodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    FCodeEdit->setPlaceholderText(QStringLiteral("Enter code here"));
    FCodeEdit->setStyleSheet(QStringLiteral("QPlainTextEdit{color:%1;background:transparent;border:none;}")
                                 .arg(Theme::Css(Theme::Ink)));
    FCodeEdit->setFont(KeyFieldFont());
    codeColumn->addWidget(FCodeEdit, 0, Qt::AlignHCenter);
    column->addWidget(FCodeRectangle);
    column->addSpacing(12);

    // Receiving: a file that came another way (a USB stick, a download, a
    // copy made on this computer) is taken from the user's folders in the
    // file picker, with the same checks as a received file (result 11).
    FLocalFileRectangle = new TQMRectangle(page, QStringLiteral("Use a file of this computer"));
    FLocalFileRectangle->setObjectName(QStringLiteral("LocalFileRectangle"));
    FLocalFileRectangle->setFont(Theme::DesignFont(14, true));
    FLocalFileRectangle->SetFill(Qt::white);
    FLocalFileRectangle->SetHoverFill(QColor(0xA6, 0xCF, 0xE4));
    FLocalFileRectangle->SetTextColor(Theme::Ink);
    FLocalFileRectangle->SetRadius(12);
    FLocalFileRectangle->SetShadow(true);
    FLocalFileRectangle->setFixedHeight(42);
    FLocalFileRectangle->setToolTip(QStringLiteral("Choose the file in your folders instead of receiving it by key"));
    column->addWidget(FLocalFileRectangle);
    column->addSpacing(14);

    FProgressBarLoading = new QProgressBar(page);
    FProgressBarLoading->setObjectName(QStringLiteral("ProgressBarLoading"));
    FProgressBarLoading->setRange(0, 100);
    FProgressBarLoading->setTextVisible(false);
    FProgressBarLoading->setFixedHeight(12);
    FProgressBarLoading->setStyleSheet(
        QStringLiteral("QProgressBar{background:#E3EEF4;border:none;border-radius:6px;}"
                       "QProgressBar::chunk{background:%1;border-radius:6px;}")
            .arg(Theme::Css(Theme::Accent)));
    // The bar keeps its room while hidden, so nothing jumps when it shows.
    QSizePolicy keep = FProgressBarLoading->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    FProgressBarLoading->setSizePolicy(keep);
    FProgressBarLoading->hide();
    column->addWidget(FProgressBarLoading);
    column->addStretch(1);

    const TDialogButtonRow row = TDialogButtonRow::Add(page, column, QStringLiteral("ActionRectangle"));
    FUndoBtn = row.Undo;
    FActionRectangle = row.Save;
    FSaveImage = FActionRectangle->findChild<QLabel*>(QStringLiteral("SaveImage"));
    FSendImage = FActionRectangle->AddPicture(QStringLiteral("SendImage"), QStringLiteral("send.svg"));

    FDialogTimer = UiClock().CreateTimer();
    FDialogTimer->SetHandler([this] { DialogTimerTimer(); });

    TTopBar* bar = TopBar();
    bar->NavRigth()->setVisible(false);
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrOk); });
    connect(bar->NavRigth(), &TClickArea::Clicked, this, [this] { LocalFileClick(); });
    connect(FLocalFileRectangle, &QAbstractButton::clicked, this, [this] { LocalFileClick(); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrCancel); });
    connect(FUndoBtn, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    connect(FActionRectangle, &QAbstractButton::clicked, this, [this] { ActionRectangleClick(); });
    connect(FCodeEdit, &TTransferKeyEdit::returnPressed, this, [this] { ActionRectangleClick(); });

    Init();
    FinishCreate();
}

TSendAnywhereForm::~TSendAnywhereForm()
{
    FDialogTimer->Stop();
    if (FSendAnywhere)
        FSendAnywhere->OnListen = nullptr;
    FSendAnywhere.reset();
    if (SendAnywhereForm == this)
        SendAnywhereForm = nullptr;
}

void TSendAnywhereForm::Init()
{
    DownloadPath = AppPaths::DocumentsDir();
    FilePath.clear();
    FSendAnywhere = std::make_unique<TSendAnywhere>();
    FSendAnywhere->Init(AppSettings::TransferApiKey(), TransferSettings::TokenPath());
    FSendAnywhere->OnListen = [this](int aState, const QString& fileName, const QString& filePath, const QString& key,
                                     quint64 fileSize, quint64 fileSent) {
        Listener(aState, fileName, filePath, key, fileSize, fileSent);
    };
    setMode(mReceive);
    FInProgress = false;
}

void TSendAnywhereForm::setMode(TMode value)
{
    const bool send = value == mSend;
    FKeyCard->setVisible(send);
    FCodeText->setVisible(send);
    FCodeRectangle->setVisible(!send);
    FCodeEdit->setVisible(!send);
    FTitleLabel->setText(send ? QStringLiteral("Send a file") : QStringLiteral("Receive a file"));
    // the way to a file of this computer belongs to receiving alone
    FLocalFileRectangle->setVisible(!send);
    TopBar()->NavRigth()->setVisible(!send);
    FMode = value;
}

void TSendAnywhereForm::FormShow()
{
    TBaseForm::FormShow();
    // The first showing begins; a later one (after a lock, or a window that
    // hid it) finds the window as it was left: the key typed, the message
    // of an attempt that failed.
    if (!FBegun) {
        FBegun = true;
        if (!FInProgress)
            ToBegin();
    } else if (FMode == mReceive && !FInProgress) {
        FocusKey();
    }
}

void TSendAnywhereForm::FocusKey()
{
    // Keys reach the scaled page only through its view.
    ScaledArea()->setFocus(Qt::OtherFocusReason);
    FCodeEdit->setFocus();
}

void TSendAnywhereForm::ToBegin()
{
    if (FMode == mSend) {
        FSendImage->show();
        FSaveImage->hide();
        SetStatus(QStringLiteral("Please click Send button to share ") + QFileInfo(FilePath).fileName(), Theme::Muted);
    } else {
        FSendImage->hide();
        FSaveImage->show();
        SetStatus(QStringLiteral("Please enter code to receive the file"), Theme::Muted);
        FCodeEdit->clear();
    }
    ReadyAgain();
}

void TSendAnywhereForm::ReadyAgain()
{
    FActionRectangle->setEnabled(true);
    FProgressBarLoading->hide();
    if (FMode == mSend) {
        // the key of the attempt is spent; the next one makes its own
        FCodeText->clear();
        FKeyPlaceholder->show();
    } else {
        FCodeEdit->setReadOnly(false);
        FocusKey();
    }
}

QFont TSendAnywhereForm::KeyTextFont()
{
    return TTransferKeyEdit::FittingFont(Theme::DesignFont(21, true), kCardContentWidth);
}

QFont TSendAnywhereForm::KeyFieldFont()
{
    return TTransferKeyEdit::FittingFont(Theme::DesignFont(19, true), kCardContentWidth - TTransferKeyEdit::TextMargins);
}

QWidget* TSendAnywhereForm::LocalFileRectangle() const { return FLocalFileRectangle; }

void TSendAnywhereForm::LocalFileClick()
{
    if (FMode != mReceive)
        return;
    done(mrContinue); // closing cancels a receive under way and removes its partial file
}

void TSendAnywhereForm::ActionRectangleClick()
{
    if (!FActionRectangle->isEnabled())
        return;
    // Each attempt starts without the message of the one before.
    FDialogMessage.clear();
    FRefused = false;
    FSendAnywhere->Cancel();
    if (FMode == mSend)
        FSendAnywhere->Send(FilePath);
    else
        // the back-end refuses another kind before anything of it is written
        FSendAnywhere->Receive(FCodeEdit->text(), DownloadPath, {Extension});
    FSendAnywhere->Start();
    FInProgress = true;
    FActionRectangle->setEnabled(false);
    FCodeEdit->setReadOnly(true);
}

int TSendAnywhereForm::Percent(quint64 sent, quint64 size)
{
    if (size == 0)
        return 100;
    sent = std::min(sent, size);
    const unsigned __int128 scaled = static_cast<unsigned __int128>(sent) * 100u;
    quint64 whole = quint64(scaled / size);
    const unsigned __int128 rest2 = (scaled % size) * 2u;
    if (rest2 > size || (rest2 == size && (whole & 1u)))
        ++whole;
    return int(std::min<quint64>(whole, 100));
}

void TSendAnywhereForm::Listener(int aState, const QString& fileName, const QString& filePath, const QString& key,
                                 quint64 fileSize, quint64 fileSent)
{
    QString status;
    switch (aState) {
    case STATE_WAIT: status = QStringLiteral("Attempting to connect"); break;
    case STATE_PREPARING_UPDATED_KEY:
        FCodeText->setText(KeyForDisplay(key));
        FKeyPlaceholder->setVisible(key.isEmpty());
        status = QStringLiteral("Send secure key to trusted receiver");
        break;
    case STATE_TRANSFERRING: {
        const int percent = Percent(fileSent, fileSize);
        if (FProgressBarLoading->isHidden())
            FProgressBarLoading->show();
        FProgressBarLoading->setValue(percent);
        status = (FMode == mSend ? QStringLiteral("Sending ") : QStringLiteral("Receiving ")) + QString::number(percent)
            + QLatin1Char('%');
        break;
    }
    case STATE_PREPARING_UPDATED_FILE_LIST: CheckFileType(fileName, filePath, status); break;
    case STATE_ERROR_SERVER: FDialogMessage = QStringLiteral("Network or Server Error!"); break;
    case STATE_ERROR_NO_REQUEST: FDialogMessage = QStringLiteral("Timeout for waiting recipient"); break;
    case STATE_ERROR_NO_EXIST_KEY: FDialogMessage = QStringLiteral("Wrong CODE!"); break;
    case STATE_ERROR_FILE_NO_DOWNLOAD_PATH: FDialogMessage = QStringLiteral("Download path does not exist!"); break;
    case STATE_ERROR_FILE_NO_DISK_SPACE: FDialogMessage = QStringLiteral("No disk space!"); break;
    case STATE_ERROR_NO_EXIST_FILE: FDialogMessage = QStringLiteral("File not found!"); break;
    case STATE_FINISHED_SUCCESS:
        if (FMode == mReceive && FRefused) {
            // A file of another kind that arrived before the cancel reached
            // the back-end: it is not kept, and it is no success.
            RemoveRefusedFile();
            status = FinishFailed(STATE_FINISHED_CANCEL);
            aState = STATE_FINISHED_CANCEL;
            break;
        }
        FProgressBarLoading->hide();
        RunTimer(2, 2000);
        FInProgress = false;
        status = QStringLiteral("Success");
        break;
    case STATE_FINISHED_CANCEL:
    case STATE_FINISHED_ERROR:
        if (FMode == mReceive)
            DeletePartialFile(filePath);
        status = FinishFailed(aState);
        break;
    default: break;
    }
    // The end of an attempt stands out: green for success, red for a failure.
    QColor colour = Theme::Muted;
    if (aState == STATE_FINISHED_SUCCESS)
        colour = Theme::Accent;
    else if (aState == STATE_FINISHED_CANCEL || aState == STATE_FINISHED_ERROR
             || (aState == STATE_PREPARING_UPDATED_FILE_LIST && status.isEmpty()))
        colour = kFailureColour;
    SetStatus(status, colour);
}

QString TSendAnywhereForm::FinishFailed(int aState)
{
    // The message stays until the user acts, and the window is ready for
    // another attempt with the key as it was typed, to correct.
    FInProgress = false;
    ReadyAgain();
    // The user always learns how the attempt ended and, where the service
    // knows it, why: the message of the code that said it, the service's
    // words below it. ("Canceled", set when a received file's type matched,
    // is for a cancel, not for an error that followed.)
    QString message = FDialogMessage;
    if (aState == STATE_FINISHED_ERROR && message == kCanceled)
        message.clear();
    const QString& why = FSendAnywhere->EndReason();
    if (message.isEmpty() && why.isEmpty())
        return aState == STATE_FINISHED_CANCEL ? kCanceled : QStringLiteral("Transfer failed");
    if (message.isEmpty() || why.isEmpty())
        return message + why;
    return message + QLatin1Char('\n') + why;
}

void TSendAnywhereForm::RemoveRefusedFile()
{
    if (FilePath.isEmpty())
        return;
    if (QFileInfo::exists(FilePath) && !DeleteFile(FilePath))
        LogFileAdd(QStringLiteral("TSendAnywhereForm.Listener: a received file of another kind could not be removed"));
    FilePath.clear();
}

void TSendAnywhereForm::SetStatus(const QString& text, const QColor& colour)
{
    FDialogLabel->setStyleSheet(
        QStringLiteral("color:%1;background:transparent;border:none;").arg(Theme::Css(colour)));
    FDialogLabel->setText(text);
}

void TSendAnywhereForm::CheckFileType(const QString& fileName, const QString& filePath, QString& status)
{
    FilePath = filePath;
    const QString received = KindOfName(fileName); // as the back-end judges it
    if (received == Extension.toLower()) {
        status = QStringLiteral("Connected");
        FDialogMessage = kCanceled;
        return;
    }
    static const QStringList ours = {QStringLiteral("qmf"), QStringLiteral("qid"), QStringLiteral("qmb"),
                                     QStringLiteral("s3db")};
    FDialogMessage = ours.contains(received) ? QStringLiteral("Sorry. Another filetype was expected")
                                             : QStringLiteral("Sorry. File does not belong to Quillmere");
    FRefused = true;
    LogFileAdd(QStringLiteral("TSendAnywhereForm.CheckFileType: a file of the kind \"%1\" was refused, \"%2\" was expected")
                   .arg(received.left(16), Extension.toLower()));
    FSendAnywhere->Cancel(); // comes back as a cancel, which shows the message
    DeletePartialFile(FilePath);
}

void TSendAnywhereForm::DeletePartialFile(const QString& filePath)
{
    if (filePath.isEmpty())
        return;
    const QString partial = filePath + kPartialSuffix;
    if (QFileInfo::exists(partial))
        DeleteFile(partial); // logs when it fails
}

bool TSendAnywhereForm::PartialFileExists() const
{
    return FMode == mReceive && !FilePath.isEmpty() && QFileInfo::exists(FilePath + kPartialSuffix);
}

void TSendAnywhereForm::RunTimer(int state, int delayMs)
{
    FDialogTimer->Stop();
    FTimerState = state;
    FDialogTimer->Start(delayMs);
}

bool TSendAnywhereForm::IsDialogTimerActive() const { return FDialogTimer->IsActive(); }

void TSendAnywhereForm::DialogTimerTimer()
{
    FDialogTimer->Stop();
    switch (FTimerState) {
    case 2: done(mrYes); break;
    case 3:
        DeletePartialFile(FilePath);
        RunTimer(4, 1);
        break;
    case 4: done(FHeldResult); break;
    default: break;
    }
}

void TSendAnywhereForm::done(int result)
{
    if (!FClosing) {
        FDialogTimer->Stop();
        FSendAnywhere->OnListen = nullptr;
        FSendAnywhere->Cancel();
        FInProgress = false;
    }
    // A receive leaves no partial file behind: the close waits for its
    // deletion, a bounded number of times.
    if (PartialFileExists()) {
        if (FDeleteTries < MaxPartialDeleteTries) {
            ++FDeleteTries;
            FClosing = true;
            FHeldResult = result;
            RunTimer(3, 1);
            return;
        }
        LogFileAdd(QStringLiteral("TSendAnywhereForm.FormClose: the partial file %1 could not be deleted")
                       .arg(FilePath + kPartialSuffix));
    }
    FClosing = false;
    FDeleteTries = 0;
    TBaseForm::done(result);
}

void TSendAnywhereForm::reject() { done(mrCancel); }

} // namespace qm
