/*
 * Builds and drives the secondary page: a heading with the destination name and a help button,
 * then three numbered groups, each made of an address row, a content row and a Cancel and Ok pair,
 * followed by a hidden linked-application line. FRows holds the six rows in creation order,
 * address before content within each pair, and UrlEdit and LoginEdit index into it by that order.
 * FUndoInfo holds each pair's committed texts: PrepareUndo commits all three, a pair's Ok commits
 * that pair, and its Cancel puts that pair's committed texts back. The page leaves with mrOk from
 * the back arrow, or with mrCancel from the top picture, the Back key and reject, and the opener
 * decides what to copy back.
 */
#include "records/editor/RecordEditor2.h"

#include "core/LogFile.h"
#include "core/text/TextHelpers.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "records/editor/EditorWidgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

// Set by the opener; the destructor clears it only while it still points at this page, so a newer
// page stored there is left alone.
QPointer<TRecordEditor2> RecordEditor2;

namespace {
// Shown as a toast or message when pasting into a read-only first address, and as a hint when a
// routed click lands on a read-only field.
const QString kNotAvailable = QStringLiteral("Edit is not available for this Destination");
}

TRecordEditor2::TRecordEditor2(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("RecordEditor2"))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setObjectName(QStringLiteral("MainLayout"));
    column->setContentsMargins(14, 8, 14, 10);
    column->setSpacing(6);

    auto* heading = new QHBoxLayout;
    heading->addSpacing(30);
    FNameLabel = NewDesignLabel(page, QStringLiteral("Path Name"), 18, true, Theme::Ink);
    FNameLabel->setObjectName(QStringLiteral("NameLabel"));
    heading->addWidget(FNameLabel, 1);
    auto* help = new TClickArea(page);
    help->setObjectName(QStringLiteral("HelpImage"));
    help->setFixedSize(30, 30);
    help->SetPicture(UiPicture(QStringLiteral("question.svg"), QSize(26, 26), 4.0));
    help->setCursor(Qt::PointingHandCursor);
    connect(help, &TClickArea::Clicked, this, [this] { HelpImageClick(); });
    heading->addWidget(help);
    column->addLayout(heading);

    QVBoxLayout* rows = nullptr;
    // NewRowsScroll sets FContent and rows through its arguments; every row below is added to
    // rows, and FContent becomes the scroll area's widget only once all of them exist.
    QScrollArea* scroll = NewRowsScroll(page, FContent, rows, 5);

    // Indexed by pair − 1, so pair 1 gets the first name here.
    const QStringList cancelNames = {QStringLiteral("CancelSecondUserBtn"), QStringLiteral("Url2CancelBtn"),
                                     QStringLiteral("Url3CancelBtn")};
    // Within a pair the address row is always made before the content row; UrlEdit and LoginEdit
    // rely on that order, so a row inserted here shifts every index.
    for (int pair = 1; pair <= 3; ++pair) {
        QLabel* caption = new QLabel(QStringLiteral("#%1").arg(pair), FContent);
        caption->setObjectName(QStringLiteral("Url%1Label").arg(pair));
        caption->setFont(Theme::DesignFont(13, true));
        caption->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
        rows->addWidget(caption);
        TEditorRow* url = AddRow(FContent, QStringLiteral("Url%1Edit").arg(pair), QStringLiteral("Web Address"));
        TClickArea* clip = url->AddButton(QStringLiteral("Clip%1Image").arg(pair), QStringLiteral("face-paste.svg"),
                                          QStringLiteral("Paste"));
        // pair is captured by value, so each button acts on its own pair rather than on the loop's
        // last value.
        connect(clip, &TClickArea::Clicked, this, [this, pair] { PasteClick(pair); });
        // Only pairs 2 and 3 get a clear button on the address; pair 1 holds the editor's primary
        // address, which the opener may make read-only.
        if (pair > 1) {
            TClickArea* clear = url->AddButton(QStringLiteral("Url%1Clear").arg(pair), QStringLiteral("clear.svg"),
                                               QStringLiteral("Clear"), 16);
            connect(clear, &TClickArea::Clicked, this, [this, url] { ClearClick(url->Edit()); });
        }
        rows->addWidget(url);
        TEditorRow* login = AddRow(FContent, QStringLiteral("Login%1Edit").arg(pair), QStringLiteral("Content"));
        // Only the third content row gets a clear button.
        if (pair == 3) {
            TClickArea* clear = login->AddButton(QStringLiteral("Login3Clear"), QStringLiteral("clear.svg"),
                                                 QStringLiteral("Clear"), 16);
            connect(clear, &TClickArea::Clicked, this, [this, login] { ClearClick(login->Edit()); });
        }
        rows->addWidget(login);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new TQMRectangle(FContent, QStringLiteral("Cancel"));
        cancel->setObjectName(cancelNames.at(pair - 1));
        cancel->SetFill(Qt::white);
        cancel->SetTextColor(Theme::Ink);
        cancel->SetHoverFill(Theme::Hover);
        cancel->setFixedSize(84, 28);
        connect(cancel, &QAbstractButton::clicked, this, [this, pair] { CancelClick(pair); });
        auto* ok = new TQMRectangle(FContent, QStringLiteral("Ok"));
        ok->setObjectName(QStringLiteral("Url%1OkBtn").arg(pair));
        ok->setFixedSize(84, 28);
        connect(ok, &QAbstractButton::clicked, this, [this, pair] { OkClick(pair); });
        buttons->addWidget(cancel);
        buttons->addSpacing(8);
        buttons->addWidget(ok);
        rows->addLayout(buttons);
    }

    FAppRectangle = new QWidget(FContent);
    FAppRectangle->setObjectName(QStringLiteral("AppRectangle"));
    auto* appLine = new QHBoxLayout(FAppRectangle);
    QLabel* appHint = new QLabel(QStringLiteral("Linked Application"), FAppRectangle);
    appHint->setObjectName(QStringLiteral("AppHintLabel"));
    FAppLabel = new QLabel(FAppRectangle);
    FAppLabel->setObjectName(QStringLiteral("AppLabel"));
    appLine->addWidget(appHint);
    appLine->addWidget(FAppLabel, 1);
    // Starts hidden; nothing on this page shows it, and AppRectangle lets the opener do so.
    FAppRectangle->hide();
    rows->addWidget(FAppRectangle);
    rows->addStretch(1);
    scroll->setWidget(FContent);
    column->addWidget(scroll, 1);

    // The router is handed the six edits in this order, with the third pair's content listed
    // before its address; a field it picks is passed to FocusField.
    FRouter = new TTouchRouter(
        FContent,
        [this] {
            return QList<QWidget*>{UrlEdit(1), LoginEdit(1), UrlEdit(2), LoginEdit(2), LoginEdit(3), UrlEdit(3)};
        },
        [this](QWidget* field) { FocusField(field); });

    TTopBar* bar = TopBar();
    // With the right-hand arrow hidden, the page is left only through the back arrow, the top
    // picture, the Back key or reject.
    bar->NavRigth()->setVisible(false);
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { NavLeftLayoutClick(); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { TopBGImageClick(); });
    FinishCreate();
}

TRecordEditor2::~TRecordEditor2()
{
    if (RecordEditor2 == this)
        RecordEditor2 = nullptr;
}

// Row names come from the field name, so "Url2Edit" gives the row "Url2Rectangle" and the caption
// object "Url2EditCaption".
TEditorRow* TRecordEditor2::AddRow(QWidget* parent, const QString& editName, const QString& caption)
{
    QString rowName = editName;
    rowName.replace(QLatin1String("Edit"), QLatin1String("Rectangle"));
    auto* row = new TEditorRow(parent, rowName, editName, caption, editName + QStringLiteral("Caption"));
    row->Edit()->setInputMethodHints(Qt::ImhNone); // the alphabet keyboard
    // Finishing an edit makes the row stop taking clicks again.
    connect(row->Edit(), &QLineEdit::editingFinished, this, [row] { row->SetClickable(false); });
    FRows << row;
    return row;
}

// pair must be 1 to 3: pair 3 gives index 4 for the address and 5 for the content; any other value
// indexes outside the six rows.
QLineEdit* TRecordEditor2::UrlEdit(int pair) const { return FRows.at((pair - 1) * 2)->Edit(); }
QLineEdit* TRecordEditor2::LoginEdit(int pair) const { return FRows.at((pair - 1) * 2 + 1)->Edit(); }

// Commits what the opener filled in for all three pairs, so a Cancel pressed before any Ok returns
// to those texts; it must be called after the fields are filled.
void TRecordEditor2::PrepareUndo()
{
    for (int pair = 1; pair <= 3; ++pair)
        OkClick(pair);
}

void TRecordEditor2::OkClick(int pair)
{
    const QString url = UrlEdit(pair)->text();
    const QString content = LoginEdit(pair)->text();
    // A pair outside 1 to 3 changes nothing.
    switch (pair) {
    case 1: FUndoInfo.Url1 = url; FUndoInfo.Content1 = content; break;
    case 2: FUndoInfo.Url2 = url; FUndoInfo.Content2 = content; break;
    case 3: FUndoInfo.Url3 = url; FUndoInfo.Content3 = content; break;
    default: break;
    }
}

void TRecordEditor2::CancelClick(int pair)
{
    switch (pair) {
    case 1: UrlEdit(1)->setText(FUndoInfo.Url1); LoginEdit(1)->setText(FUndoInfo.Content1); break;
    case 2: UrlEdit(2)->setText(FUndoInfo.Url2); LoginEdit(2)->setText(FUndoInfo.Content2); break;
    case 3: UrlEdit(3)->setText(FUndoInfo.Url3); LoginEdit(3)->setText(FUndoInfo.Content3); break;
    default: break;
    }
}

void TRecordEditor2::ClearClick(QLineEdit* edit)
{
    // Read-only fields keep their text.
    if (edit && !edit->isReadOnly())
        edit->clear();
}

void TRecordEditor2::PasteClick(int pair)
{
    QLineEdit* edit = UrlEdit(pair);
    // Only the first address can be made read-only by the opener, so only a paste there gets the
    // notice and stops.
    if (pair == 1 && edit->isReadOnly()) {
        ShowToastOrMessage(kNotAvailable);
        return;
    }
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
        if (!mime)
            return;
        // No formats at all, or text that is empty, counts as an empty clipboard and gets the
        // notice.
        if (mime->formats().isEmpty() || (mime->hasText() && mime->text().isEmpty())) {
            ShowToastOrMessage(QStringLiteral("Clipboard empty"));
            return;
        }
        if (!mime->hasText())
            return; // a picture or the like: nothing to paste
        // The whole address is replaced by the clipboard text after it goes through TrimUrl.
        edit->setText(TrimUrl(mime->text()));
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TRecordEditor2.Paste error: ") + QString::fromUtf8(e.what()));
    }
}

void TRecordEditor2::NavLeftLayoutClick() { done(mrOk); }

void TRecordEditor2::TopBGImageClick() { done(mrCancel); }

void TRecordEditor2::HelpImageClick() { OpenHelpForm(this, htmNone); }

void TRecordEditor2::ClickAt(const QPoint& contentPoint) { FRouter->ClickAt(contentPoint); }

void TRecordEditor2::FocusField(QWidget* field)
{
    auto* edit = qobject_cast<QLineEdit*>(field);
    if (!edit)
        return;
    if (edit->isReadOnly()) {
        ShowBaseHint(kNotAvailable);
        return;
    }
    FocusRowEdit(this, edit);
}

void TRecordEditor2::keyReleaseEvent(QKeyEvent* e)
{
    // With the on-screen keyboard up the key is only accepted and the page stays; otherwise it
    // discards as the top picture does.
    if (e->key() == Qt::Key_Back) {
        e->accept();
        if (!IsKeyboardShown())
            TopBGImageClick();
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

// Escape and closing the window discard the changes just as the top picture does.
void TRecordEditor2::reject() { TopBGImageClick(); }

} // namespace qm
