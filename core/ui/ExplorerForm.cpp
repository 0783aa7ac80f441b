/*
 * The file chooser window: a back button and header, a path line, a hidden message label, and a
 * list of folders and files from FBrowser. TotalWork is the single place that navigates. It
 * normalises the path, records FCurrentPath, updates the path line and refills the list. List
 * clicks, the back button, the top bar's left area and typed paths all lead there or to
 * ChooseFile. ChooseFile stores FSelectedFile and calls OnFileSelected when the action accepts the
 * extension, and a 500 ms timer then closes the window with mrOk when asked.
 */
#include "core/ui/ExplorerForm.h"
#include "core/LogFile.h"
#include "core/ui/FileBrowserDelegate.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qm {

QPointer<TExplorerForm> ExplorerForm;

TExplorerForm::TExplorerForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("ExplorerForm"))
{
    // Registered before building, so the global QPointer refers to this window during construction
    // and is cleared when it is destroyed.
    ExplorerForm = this;
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    FFileBrowserBackBtn = new TRoundButton(page, Qt::white, Theme::CardLine);
    FFileBrowserBackBtn->setObjectName(QStringLiteral("FileBrowserBackBtn"));
    FFileBrowserBackBtn->setFixedSize(44, 44);
    FFileBrowserBackBtn->AddPicture(QStringLiteral("FileBrowserBackImage"), QStringLiteral("undo.svg"), 20);
    FFileBrowserHeaderLabel = new QLabel(page);
    FFileBrowserHeaderLabel->setObjectName(QStringLiteral("FileBrowserHeaderLabel"));
    FFileBrowserHeaderLabel->setFont(Theme::DesignFont(18, true));
    FFileBrowserHeaderLabel->setWordWrap(true);
    FFileBrowserHeaderLabel->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    head->addWidget(FFileBrowserBackBtn);
    head->addWidget(FFileBrowserHeaderLabel, 1);
    column->addLayout(head);

    // the folder shown; a folder or file typed here and Enter go there
    FFileBrowserPathEdit = new QLineEdit(page);
    FFileBrowserPathEdit->setObjectName(QStringLiteral("FileBrowserPathEdit"));
    FFileBrowserPathEdit->setFont(Theme::DesignFont(11));
    FFileBrowserPathEdit->setPlaceholderText(TFileBrowser::PlacesLabel() + QStringLiteral(": type a folder or a file"));
    FFileBrowserPathEdit->setStyleSheet(
        QStringLiteral("QLineEdit{color:%1;background:rgba(255,255,255,200);border:1px solid %2;border-radius:8px;"
                       "padding:4px 8px;}QLineEdit:focus{border-color:%3;}")
            .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::CardLine), Theme::Css(Theme::Accent)));
    // With the Ignored horizontal policy and a tiny minimum width, a long path cannot widen the
    // window; TotalWork puts the whole path in the tooltip.
    FFileBrowserPathEdit->setMinimumWidth(10);
    FFileBrowserPathEdit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(FFileBrowserPathEdit);

    // the answer to a typed path that cannot be listed or chosen
    FFileBrowserPathMessage = new QLabel(page);
    FFileBrowserPathMessage->setObjectName(QStringLiteral("FileBrowserPathMessage"));
    FFileBrowserPathMessage->setFont(Theme::DesignFont(12, true));
    FFileBrowserPathMessage->setWordWrap(true);
    FFileBrowserPathMessage->setStyleSheet(
        QStringLiteral("QLabel{color:%1;background:white;border:2px solid %2;border-radius:8px;padding:5px 8px;}")
            .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::Outline)));
    FFileBrowserPathMessage->hide();
    column->addWidget(FFileBrowserPathMessage);

    FFileBrowserList = new QListWidget(page);
    FFileBrowserList->setObjectName(QStringLiteral("FileBrowserList"));
    // The delegate is parented to the list, so it is deleted with it.
    FFileBrowserList->setItemDelegate(new TFileBrowserDelegate(FFileBrowserList));
    FFileBrowserList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FFileBrowserList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Sizes must not be uniform, because picture rows are 60 high and other rows 30.
    FFileBrowserList->setUniformItemSizes(false);
    FFileBrowserList->setFrameShape(QFrame::NoFrame);
    FFileBrowserList->setStyleSheet(
        QStringLiteral("QListWidget{background:white;border:1px solid %1;border-radius:12px;padding:2px;}"
                       "QScrollBar:vertical{width:6px;background:transparent;margin:6px 1px;}"
                       "QScrollBar::handle:vertical{background:#B9CFDC;border-radius:3px;min-height:24px;}"
                       "QScrollBar::add-line,QScrollBar::sub-line{height:0;}")
            .arg(Theme::Css(Theme::CardLine)));
    column->addWidget(FFileBrowserList, 1);

    FBitmapFolder = UiPicture(QStringLiteral("folder.svg"), QSize(48, 48), 2.0);
    FBitmapFile = UiPicture(QStringLiteral("file.svg"), QSize(48, 48), 2.0);

    FCloseTimer = UiClock().CreateTimer();
    // When the timer fires, it stops itself and ends the dialog with mrOk.
    FCloseTimer->SetHandler([this] {
        FCloseTimer->Stop();
        done(mrOk);
    });

    connect(FFileBrowserList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { FileBrowserListItemClick(FFileBrowserList->row(item)); });
    connect(FFileBrowserBackBtn, &QAbstractButton::clicked, this, [this] { FileBrowserBackBtnClick(); });
    connect(FFileBrowserPathEdit, &QLineEdit::returnPressed, this, [this] { FileBrowserPathEntered(); });
    connect(FFileBrowserPathEdit, &QLineEdit::textEdited, this, [this] { HidePathMessage(); });
    // The top bar's left area behaves exactly like the back button.
    connect(TopBar()->NavLeft(), &TClickArea::Clicked, this, [this] { FileBrowserBackBtnClick(); });

    // Starts with no action filter, on the empty path, which stands for the places level and shows
    // the placeholder in the path line.
    SetActionType(atNone);
    TotalWork(QString(), true);
    FinishCreate();
}

TExplorerForm::~TExplorerForm() = default;

void TExplorerForm::SetActionType(TActionType value)
{
    FActionType = value;
    FBrowser.SetFilter(ActionListFilter(value));
    FFileBrowserHeaderLabel->setText(ActionHeaderText(value));
    FFileBrowserHeaderLabel->setVisible(true);
}

// Passing false only clears the flag and leaves a running timer alone.
void TExplorerForm::SetNeedClose(bool value)
{
    FNeedClose = value;
    if (value)
        FCloseTimer->Start(500);
}

void TExplorerForm::SetCustomPath(const QString& path_tr)
{
    // Only an existing folder changes the listing; an empty path or a file path keeps the current
    // one.
    if (!path_tr.isEmpty() && QFileInfo(path_tr).isDir())
        TotalWork(path_tr, true);
}

void TExplorerForm::TotalWork(const QString& path_tr, bool clear)
{
    // QDir::cleanPath folds "a/./b/../c/" to "a/c"; a path that cleans to "." is stored as empty,
    // the places level.
    QString path = QDir::cleanPath(path_tr);
    if (path_tr.isEmpty() || path == QLatin1String("."))
        path.clear();
    FCurrentPath = path;
    HidePathMessage();
    FFileBrowserPathEdit->setText(path);
    FFileBrowserPathEdit->setToolTip(path);
    if (clear)
        FFileBrowserList->clear();
    AddFileBrowserListItem(FBrowser.List(path));
    FFileBrowserList->scrollToTop();
    FFileBrowserList->viewport()->update();
}

void TExplorerForm::AddFileBrowserListItem(const std::vector<TFileBrowserEntry>& list)
{
    // Updates stay off during the bulk add, so the view repaints once instead of once per item.
    FFileBrowserList->setUpdatesEnabled(false);
    for (const TFileBrowserEntry& e : list) {
        auto* item = new QListWidgetItem(e.Text);
        item->setData(TFileBrowserDelegate::DetailRole, e.Path);
        item->setData(TFileBrowserDelegate::TagRole, e.Tag);
        // The "folder" tag picks the folder picture and any other tag the file picture; a readable
        // image replaces it below.
        QPixmap picture = e.Tag == QLatin1String("folder") ? FBitmapFolder : FBitmapFile;
        if (e.IsPicture) {
            QImageReader reader(e.Path);
            reader.setAutoTransform(true);
            // A 400x300 photo is scaled by expanding to 160x120, and the centre 120x120 is then
            // cut from x 20, y 0. When the size is unknown, the image is read full size and only
            // the centre cut is taken.
            const QSize full = reader.size();
            if (full.isValid())
                reader.setScaledSize(full.scaled(120, 120, Qt::KeepAspectRatioByExpanding));
            const QImage thumb = reader.read();
            if (!thumb.isNull()) {
                QImage square = thumb.copy((thumb.width() - qMin(thumb.width(), 120)) / 2,
                                           (thumb.height() - qMin(thumb.height(), 120)) / 2, qMin(thumb.width(), 120),
                                           qMin(thumb.height(), 120));
                picture = QPixmap::fromImage(square);
                // A ratio of 2.0 paints the 120-pixel square as 60 logical pixels, the height of a
                // picture row.
                picture.setDevicePixelRatio(2.0);
            }
        }
        item->setData(Qt::DecorationRole, picture);
        // Width 0 leaves the width to the view; only the height differs between picture rows and
        // other rows.
        item->setSizeHint(QSize(0, e.IsPicture ? 60 : 30));
        FFileBrowserList->addItem(item);
    }
    FFileBrowserList->setUpdatesEnabled(true);
}

void TExplorerForm::FileBrowserListItemClick(int row)
{
    QListWidgetItem* item = FFileBrowserList->item(row);
    if (!item)
        return;
    const QString path = item->data(TFileBrowserDelegate::DetailRole).toString();
    // A folder that vanished after listing is removed from the list and reported; the listing is
    // not reloaded.
    if (item->data(TFileBrowserDelegate::TagRole).toString() == QLatin1String("folder")) {
        if (QFileInfo(path).isDir()) {
            TotalWork(path, true);
        } else {
            delete FFileBrowserList->takeItem(row);
            ShowPlainMessage(QStringLiteral("Folder not found"));
        }
        return;
    }
    ChooseFile(path);
}

void TExplorerForm::ChooseFile(const QString& path)
{
    try {
        // FSelectedFile is set even when the extension is refused, while OnFileSelected runs only
        // for accepted files.
        FSelectedFile = path;
        if (!ActionAccepts(FActionType, QFileInfo(path).suffix()))
            return;
        // The flag is reset so that only a close requested during this selection counts.
        FNeedClose = false;
        if (OnFileSelected)
            OnFileSelected(this);
        // A timer that the handler already started through SetNeedClose is not restarted, so its
        // 500 ms stand.
        if (FNeedClose && !FCloseTimer->IsActive())
            FCloseTimer->Start(500);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TExplorerForm.FileBrowserListItemClick: ") + QString::fromUtf8(e.what()));
        ShowPlainMessage(QStringLiteral("Error while file open"));
    } catch (...) {
        ShowPlainMessage(QStringLiteral("Error while file open"));
    }
}

void TExplorerForm::FileBrowserBackBtnClick()
{
    // At the places level, back cancels the window; deeper, it goes up one level.
    if (FCurrentPath.isEmpty()) {
        TotalWork(QString(), true);
        done(mrCancel);
        return;
    }
    TotalWork(TFileBrowser::ParentOf(FCurrentPath), true);
}

void TExplorerForm::FileBrowserPathEntered()
{
    // Relative input is resolved against the folder shown.
    const TTypedPath typed = FBrowser.Resolve(FFileBrowserPathEdit->text(), FCurrentPath);
    switch (typed.Kind) {
    case TTypedPath::tpFolder: TotalWork(typed.Path, true); return;
    case TTypedPath::tpFile:
        // A typed file first lists its folder and is then chosen as if it had been clicked there.
        TotalWork(QFileInfo(typed.Path).absolutePath(), true);
        ChooseFile(typed.Path);
        return;
    case TTypedPath::tpOtherFile:
        ShowPathMessage(QStringLiteral("Only %1 files can be chosen here")
                            .arg(FBrowser.Filter().join(QStringLiteral(", "))));
        return;
    case TTypedPath::tpMissing:
        // Blank input returns to the places level instead of reporting an error.
        if (FFileBrowserPathEdit->text().trimmed().isEmpty())
            TotalWork(QString(), true);
        else
            ShowPathMessage(QStringLiteral("No folder or file of that name"));
        return;
    }
}

void TExplorerForm::ShowPathMessage(const QString& text)
{
    FFileBrowserPathMessage->setText(text);
    FFileBrowserPathMessage->show();
}

void TExplorerForm::HidePathMessage()
{
    FFileBrowserPathMessage->hide();
    // The text is cleared too, so PathMessage and a later show start empty.
    FFileBrowserPathMessage->clear();
}

QString TExplorerForm::PathMessage() const
{
    return FFileBrowserPathMessage->isHidden() ? QString() : FFileBrowserPathMessage->text();
}

void TExplorerForm::reject() { done(mrCancel); }

void TExplorerForm::keyReleaseEvent(QKeyEvent* e)
{
    // The Back key cancels only while the on-screen keyboard is hidden; otherwise TBaseForm
    // receives the key.
    if (e->key() == Qt::Key_Back && !IsKeyboardShown()) {
        e->accept();
        done(mrCancel);
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

} // namespace qm
