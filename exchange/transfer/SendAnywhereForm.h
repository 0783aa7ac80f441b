#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>
#include <memory>

class QLabel;
class QColor;
class QFont;
class QProgressBar;

namespace qm {

class TQMRectangle;
class TRoundButton;
class TSendAnywhere;
class TTransferKeyEdit;

enum TMode { mSend = 0, mReceive = 1 };

// The file-transfer dialog: the one window through which the program sends
// a file to another person or device, or receives one, by key. Openers set
// FilePath (send) or Extension and DownloadPath (receive), call setMode and
// show it modally; after a receive that ended with 6 the received file is at
// FilePath. Results: 6 success (2 s after "Success"), 1 back, 2 closed from
// the top bar or the window, 11 "use a file of this computer" (a button of
// the receiving side, and the top bar's forward arrow).
//
// An attempt runs from the action button to the finishing code; a cancel or
// an error shows its message until the user acts: the text of the code that
// said what happened, and below it the service's words of why (the
// wrapper's EndReason), never an empty line. The dialog is ready for
// another attempt at once, with the typed key kept to correct. A
// received file of another type is refused by the back-end before anything
// of it is written (the expected type goes with the key), and is never
// reported as received. A lock that hides the window and shows it again
// leaves it as it was. However the dialog
// closes, a running transfer is cancelled and the partial file of a receive
// (<FilePath>.sendanywhere) is deleted first; one that cannot be deleted is
// tried a bounded number of times, logged, and the dialog closes anyway.
class TSendAnywhereForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TSendAnywhereForm(QWidget* parent = nullptr);
    ~TSendAnywhereForm() override;

    QString FilePath;     // send: the file; receive: the file that arrives
    QString DownloadPath; // receive: the folder (the Documents folder unless set)
    QString Extension;    // receive: the expected type, without the dot

    void setMode(TMode value);
    TMode Mode() const { return FMode; }
    void ToBegin();
    void ActionRectangleClick();
    // Receiving: the user takes a file of this computer instead (11); the
    // opener shows the file picker.
    void LocalFileClick();
    // The wrapper's listener: one code of the transfer, on the UI thread.
    void Listener(int aState, const QString& fileName, const QString& filePath, const QString& key, quint64 fileSize,
                  quint64 fileSent);
    // Whether the last attempt's file was refused for its type.
    bool Refused() const { return FRefused; }
    void RunTimer(int state, int delayMs);

    // The fonts of the key shown (sending) and typed (receiving): the
    // design's, made smaller where a line of four groups would not fit its
    // card.
    static QFont KeyTextFont();
    static QFont KeyFieldFont();

    // The whole number nearest to sent / size x 100 (halves to the even
    // neighbour); 100 for an empty file.
    static int Percent(quint64 sent, quint64 size);

    TSendAnywhere* SendAnywhere() const { return FSendAnywhere.get(); }
    QString DialogMessage() const { return FDialogMessage; }
    int TimerState() const { return FTimerState; }
    bool IsDialogTimerActive() const;
    bool InProgress() const { return FInProgress; }
    QLabel* DialogLabel() const { return FDialogLabel; }
    QLabel* CodeText() const { return FCodeText; }
    TTransferKeyEdit* CodeEdit() const { return FCodeEdit; }
    QWidget* CodeRectangle() const { return FCodeRectangle; }
    TRoundButton* ActionRectangle() const { return FActionRectangle; }
    TRoundButton* UndoBtn() const { return FUndoBtn; }
    QWidget* LocalFileRectangle() const;
    QProgressBar* ProgressBarLoading() const { return FProgressBarLoading; }

    void done(int result) override;
    void reject() override;

    // How often closing tries to delete a partial file before it gives up.
    static constexpr int MaxPartialDeleteTries = 20;

protected:
    void FormShow() override;

private:
    void Init();
    void FocusKey();
    // After a cancel or an error: the action button live again, the key
    // kept (receiving) or the spent one taken away (sending).
    void ReadyAgain();
    // Ends a failed attempt; the status line it leaves.
    QString FinishFailed(int aState);
    void RemoveRefusedFile();
    void CheckFileType(const QString& fileName, const QString& filePath, QString& status);
    void DeletePartialFile(const QString& filePath);
    bool PartialFileExists() const;
    void DialogTimerTimer();
    void SetStatus(const QString& text, const QColor& colour);

    std::unique_ptr<TSendAnywhere> FSendAnywhere;
    std::unique_ptr<IUiTimer> FDialogTimer;
    TMode FMode = mReceive;
    QString FDialogMessage;
    int FTimerState = 0;
    int FHeldResult = 0;
    int FDeleteTries = 0;
    bool FInProgress = false;
    bool FClosing = false;
    bool FBegun = false;   // shown once: a later showing keeps the state
    bool FRefused = false; // this attempt's file is of another type

    QLabel* FTitleLabel;
    QLabel* FDialogLabel;
    QWidget* FKeyCard;
    QLabel* FCodeText;
    QLabel* FKeyPlaceholder;
    QWidget* FCodeRectangle;
    TTransferKeyEdit* FCodeEdit;
    QProgressBar* FProgressBarLoading;
    TRoundButton* FActionRectangle;
    TQMRectangle* FLocalFileRectangle;
    TRoundButton* FUndoBtn;
    QLabel* FSendImage;
    QLabel* FSaveImage;
};

// The dialog while one is open.
extern QPointer<TSendAnywhereForm> SendAnywhereForm;

} // namespace qm
