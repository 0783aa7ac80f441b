/*
 * Builds the share-places dialog and runs a silent destination import or export from it. Each of
 * its three choice rows has a hidden combo box, which holds the chosen index, and a drop list that
 * opens under the row. Picking an item in a list sets the combo's index, closes the lists and
 * copies the combo's text onto the row. The event filter keeps each list placed under its row and
 * closes an open list on a tap beside it. Run builds a TImpExpForm from the three indexes, runs it
 * and frees it.
 */
#include "exchange/impexp/SharePlacesForm.h"

#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "core/LogFile.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/DropList.h"
#include "core/ui/LayoutScaling.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "exchange/impexp/ImpExpForm.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qm {

// QPointer turns to nullptr by itself once the form is destroyed.
QPointer<TSharePlacesForm> SharePlacesForm;

namespace {

// The transparent background lets the card painted by the row show through the labels.
QString RowLabelCss(const QColor& c) { return QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(c)); }

// One choice row: its caption on the left, the chosen item and a chevron on
// the right; the whole row is the tap target.
class TChoiceRow : public QAbstractButton {
public:
    // value is an out parameter: the label made here is stored in the caller's pointer
    // (FValues[i]), so ShowChoice can set its text later.
    TChoiceRow(QWidget* parent, const QString& name, const QString& caption, QLabel*& value) : QAbstractButton(parent)
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(54);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 10, 0);
        auto* text = new QLabel(caption, this);
        text->setObjectName(name + QStringLiteral("Label"));
        text->setFont(Theme::DesignFont(15, true));
        text->setStyleSheet(RowLabelCss(Theme::Ink));
        value = new QLabel(this);
        value->setObjectName(name + QStringLiteral("Value"));
        value->setFont(Theme::DesignFont(13, true));
        value->setStyleSheet(RowLabelCss(Theme::Muted));
        auto* arrow = new QLabel(this);
        arrow->setFixedSize(20, 20);
        arrow->setPixmap(UiPicture(QStringLiteral("chevron-down.svg"), QSize(20, 20), 4.0));
        // The labels let clicks pass to the row, so a tap anywhere on it, captions included,
        // triggers clicked.
        for (QLabel* l : {text, value, arrow})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text);
        row->addStretch(1);
        row->addWidget(value);
        row->addSpacing(6);
        row->addWidget(arrow);
    }
    QSize sizeHint() const override { return {300, 54}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(underMouse() ? Theme::Hover : Theme::CardLine, 1));
        p.setBrush(Theme::Card);
        // The half-pixel inset keeps the 1-pixel outline on whole pixels inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

TSharePlacesForm::TSharePlacesForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("SharePlacesForm"))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(26, 20, 26, 16);
    column->setSpacing(0);

    auto* emblem = new QLabel(page);
    emblem->setObjectName(QStringLiteral("ShareImage"));
    emblem->setAlignment(Qt::AlignCenter);
    emblem->setPixmap(UiPicture(QStringLiteral("share-places.svg"), QSize(64, 64), 4.0));
    column->addWidget(emblem);
    column->addSpacing(12);
    QLabel* heading = NewDesignLabel(page, QStringLiteral("Share PLACES"), 21, true, Theme::Ink);
    heading->setObjectName(QStringLiteral("HeadingLabel"));
    column->addWidget(heading);
    column->addSpacing(6);
    QLabel* note = NewDesignLabel(page, QStringLiteral("Send your destinations to another device, or take in the ones "
                                                       "sent to you."),
                                  13, false, Theme::Muted);
    note->setObjectName(QStringLiteral("NoteLabel"));
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(22);

    // Item order fixes what each index means: the format index is cast to TImpExpMode, so it must
    // follow the enum's order; Include 0 means yes, and Function 0 means import.
    const struct {
        const char* row;
        const char* caption;
        const char* combo;
        QStringList items;
    } choices[3] = {
        {"FormatRectCheck", "Format", "FormatCB",
         {QStringLiteral("QMB"), QStringLiteral("CSV"), QStringLiteral("XML"), QStringLiteral("HTML"), QStringLiteral("TXT")}},
        {"IncludeRectCheck", "Include", "IncludeCB",
         {QStringLiteral("~~ Authentication Data - Yes"), QStringLiteral("~~ Authentication Data - No")}},
        {"FunctionRectCheck", "Function", "FunctionCB", {QStringLiteral("Import"), QStringLiteral("Export")}},
    };
    for (int i = 0; i < 3; ++i) {
        auto* combo = new QComboBox(page);
        combo->setObjectName(QString::fromLatin1(choices[i].combo));
        combo->addItems(choices[i].items);
        combo->setCurrentIndex(0);
        combo->hide(); // never shown itself
        FCombos[i] = combo;
        auto* row = new TChoiceRow(page, QString::fromLatin1(choices[i].row), QString::fromLatin1(choices[i].caption),
                                   FValues[i]);
        FRows[i] = row;
        // i is captured by value, so each row opens its own list.
        connect(row, &QAbstractButton::clicked, this, [this, i] { DropDown(i); });
        column->addWidget(row);
        column->addSpacing(12);
        FLists[i] = NewDropList(page, QString::fromLatin1(choices[i].combo) + QStringLiteral("List"), choices[i].items,
                                14, 32);
        // The Include list is wider because its items are the longest.
        FLists[i]->setFixedWidth(i == 1 ? 270 : 150);
        // Row moves and resizes reach eventFilter, which places the list again.
        row->installEventFilter(this);
        // The clicked item's row becomes the combo's index, the one ActionRectangleClick reads.
        connect(FLists[i], &QListWidget::itemClicked, this, [this, i](QListWidgetItem* item) {
            FCombos[i]->setCurrentIndex(FLists[i]->row(item));
            CloseLists();
            ShowChoice(i);
        });
        // Shows the first item, which is the starting choice.
        ShowChoice(i);
    }
    column->addStretch(1);

    const TDialogButtonRow buttons = TDialogButtonRow::Add(page, column, QStringLiteral("ActionRectangle"));
    connect(buttons.Undo, &QAbstractButton::clicked, this, [this] { UndoBtnClick(); });
    connect(buttons.Save, &QAbstractButton::clicked, this, [this] { ActionRectangleClick(); });
    buttons.Save->setToolTip(QStringLiteral("Run"));

    // The settings picture: nothing to set here, so it stays hidden; its
    // touch target is widened as on the other windows.
    auto* settings = new QLabel(page);
    settings->setObjectName(QStringLiteral("SettingsBtn"));
    settings->hide();
    ExpandTarget(settings, 10, 10, 10, 10);

    TTopBar* bar = TopBar();
    bar->NavRigth()->Picture()->setObjectName(QStringLiteral("NavRigthBtn"));
    bar->NavRigth()->Picture()->hide();
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { NavLeftLayoutClick(); });
    connect(bar->NavRigth(), &TClickArea::Clicked, this, [this] { NavRigthLayoutClick(); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { TopBGImageClick(); });
    // Presses on the page reach eventFilter, which closes an open list.
    page->installEventFilter(this);
    FinishCreate();
    // The right area stays visible and clickable although its picture is hidden.
    bar->NavRigth()->setVisible(true);
}

void TSharePlacesForm::ShowChoice(int which) { FValues[which]->setText(FCombos[which]->currentText()); }

// At most one list can be visible, because DropDown closes all of them before it opens one.
QListWidget* TSharePlacesForm::OpenList() const
{
    for (QListWidget* list : FLists)
        if (!list->isHidden())
            return list;
    return nullptr;
}

void TSharePlacesForm::CloseLists()
{
    for (QListWidget* list : FLists)
        list->hide();
}

// Tapping a row toggles its list. With Format open, tapping Format closes it; tapping Include
// closes Format and opens Include.
void TSharePlacesForm::DropDown(int which)
{
    const bool wasOpen = !FLists[which]->isHidden();
    CloseLists();
    if (wasOpen)
        return;
    QListWidget* list = FLists[which];
    // Highlights the current choice in the list.
    list->setCurrentRow(FCombos[which]->currentIndex());
    PlaceList(which);
    list->show();
    // Raised so the list covers the rows laid out after it.
    list->raise();
}

// If a row sits at x=26 with width 300 and the list is 150 wide, the list goes to x = 26+300-150-8
// = 168. Its top is 2 pixels above the row's bottom edge.
void TSharePlacesForm::PlaceList(int which)
{
    // Right-aligned under its row.
    QWidget* row = FRows[which];
    QListWidget* list = FLists[which];
    const QPoint at = row->mapTo(row->parentWidget(), QPoint(0, 0));
    list->move(at.x() + row->width() - list->width() - 8, at.y() + row->height() - 2);
}

bool TSharePlacesForm::eventFilter(QObject* watched, QEvent* e)
{
    // A tap beside an open list closes it.
    if (e->type() == QEvent::MouseButtonPress && OpenList() && watched == FRows[0]->parentWidget())
        CloseLists();
    // The rows find their places once laid out: the lists follow.
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize)
        for (int i = 0; i < 3; ++i)
            if (watched == FRows[i])
                PlaceList(i);
    // The event is always passed on, so the filter never swallows a press, move or resize.
    return TBaseForm::eventFilter(watched, e);
}

void TSharePlacesForm::ActionRectangleClick()
{
    CloseLists();
    // A failure here is logged and the run goes on.
    try {
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TSharePlacesForm.ActionRectangleClick error: ") + QString::fromUtf8(e.what()));
    }
    // The global holds the window while it runs, so other code can reach it; it is freed at the
    // end.
    ImpExpForm = new TImpExpForm();
    const int format = FormatCB()->currentIndex();
    // An index outside 0..4, such as -1 when nothing is chosen, falls back to iemQMB.
    ImpExpForm->SetImpExpMode(format >= 0 && format <= 4 ? TImpExpMode(format) : iemQMB);
    // Include 0 ("Yes") shows the critical-data tick, and the exports decide from whether it is
    // visible.
    ImpExpForm->CriticalDataCB()->setVisible(IncludeCB()->currentIndex() == 0);
    if (FunctionCB()->currentIndex() == 0)
        ImpExpForm->SylentImportPaths();
    else
        ImpExpForm->SylentExportPaths();
    FreeForm(ImpExpForm);
}

} // namespace qm
