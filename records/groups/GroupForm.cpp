/*
 * Edits the list of groups kept by the groups manager, one grid row per manager index. BuildPage
 * assembles the page: the row list, a hidden name edit, a drag rectangle, a settings overlay menu
 * and a full-window list of places. The grid reports raw mouse events, and the PathsGridMouse*
 * handlers turn them into a selection, a tap that chooses a group, or a drag that moves one.
 * Renames go through SetGroupName and StoreToDB. Moves go through the manager's MoveGroup and then
 * StoreAll in one transaction, with a reload from the database if storing fails. After each
 * change, PrepareGrid rebuilds the rows from the manager.
 */
#include "records/groups/GroupForm.h"

#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/model/Model.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiClock.h"
#include "core/ui/UiPictures.h"
#include "records/groups/GroupRows.h"
#include "records/main/PopupList.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cstdlib>

namespace qm {

TGroupForm::TGroupForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("GroupForm"))
{
    // This timer drives the delayed save of a rename: ResetFocusTimerTimer stores the name only
    // once it has stayed unchanged for a whole interval.
    FResetFocusTimer = UiClock().CreateTimer();
    FResetFocusTimer->SetHandler([this] { ResetFocusTimerTimer(); });
    FDragTimer = UiClock().CreateTimer();
    // The handler stops the timer first, so each Start gives a single tick. It shows the rectangle
    // again only while a drag row is still held.
    FDragTimer->SetHandler([this] {
        FDragTimer->Stop();
        if (FDragRow >= 0) {
            FDragRectangle->show();
            FDragRectangle->raise();
        }
    });
    // PrepareGrid fills FGrid, which BuildPage creates, so the page has to be built first.
    BuildPage();
    FinishCreate();
    PrepareGrid();
}

TGroupForm::~TGroupForm() = default;

void TGroupForm::BuildPage()
{
    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("Image1"));
    FMainLayout1 = page;
    // Through this filter, presses that reach the page itself store an open rename and hide the
    // menu.
    page->installEventFilter(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(8);
    QLabel* title = NewDesignLabel(page, QStringLiteral("Groups"), 18, true, Theme::Ink);
    title->setObjectName(QStringLiteral("GroupNameLabel"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    FLayout1 = new QWidget(page);
    FLayout1->setObjectName(QStringLiteral("Layout1"));
    FLayout1->setAttribute(Qt::WA_StyledBackground);
    FLayout1->setStyleSheet(QStringLiteral("#Layout1{background:white;border:1px solid %1;border-radius:8px;}")
                                .arg(Theme::Css(Theme::CardLine)));
    auto* gridBox = new QVBoxLayout(FLayout1);
    gridBox->setContentsMargins(2, 4, 2, 4);
    FGrid = new TGroupRows(FLayout1);
    // The grid only reports positions in its own coordinates; every decision about press, move and
    // release is made by the form.
    FGrid->OnPress = [this](const QPoint& p) { PathsGridMouseDown(p); };
    FGrid->OnMove = [this](const QPoint& p) { PathsGridMouseMove(p); };
    FGrid->OnRelease = [this](const QPoint& p) { PathsGridMouseUp(p); };
    FGrid->OnLeave = [this] { PathsGridMouseLeave(); };
    gridBox->addWidget(FGrid);
    column->addWidget(FLayout1);
    QLabel* help = NewDesignLabel(page,
                                  QStringLiteral("Tap the picture at the right of a group to show it. The settings "
                                                 "button renames and moves groups."),
                                  12, false, Theme::Muted);
    help->setObjectName(QStringLiteral("HelpLabel"));
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignCenter);
    column->addWidget(help);
    column->addStretch(1);

    // The edit is a child of the page, not of the grid, so PlaceNameEdit positions it in page
    // coordinates. Return saves it at once.
    FNameEdit = new QLineEdit(page);
    FNameEdit->setObjectName(QStringLiteral("NameEdit"));
    FNameEdit->setFont(Theme::DesignFont(16));
    FNameEdit->setMaxLength(100);
    FNameEdit->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:1px solid %1;border-radius:4px;"
                                            "padding:1px 6px;color:#523E29;}")
                                 .arg(Theme::Css(Theme::Outline)));
    FNameEdit->hide();
    connect(FNameEdit, &QLineEdit::returnPressed, this, [this] { SaveEditorValue(); });

    // The rectangle ignores the mouse, so while it covers the grid, the grid still receives the
    // drag's move and release events.
    FDragRectangle = new QLabel(FLayout1);
    FDragRectangle->setObjectName(QStringLiteral("DragRectangle"));
    FDragRectangle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FDragRectangle->setFont(Theme::DesignFont(15));
    FDragRectangle->setStyleSheet(QStringLiteral("background:rgba(166,207,228,220);border:1px dashed %1;"
                                                 "border-radius:4px;color:%2;padding-right:60px;")
                                      .arg(Theme::Css(Theme::Outline), Theme::Css(Theme::Ink)));
    FDragRectangle->setAttribute(Qt::WA_TransparentForMouseEvents);
    FDragRectangle->hide();

    // settings menu under the settings button
    FMenu = new TOverlayMenu(this, QStringLiteral("MenuRectangle"), MenuFontSize);
    // Each menu entry's click calls a member function through a pointer; the handler is captured
    // by value because the lambda outlives this call.
    const auto entry = [&](const QString& name, const QString& text, void (TGroupForm::*handler)()) {
        connect(FMenu->AddEntry(name, text), &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    entry(QStringLiteral("EditMenuBtn"), QStringLiteral("Edit a Group Name"), &TGroupForm::EditMenuBtnClick);
    entry(QStringLiteral("AssignPosBtn"), QStringLiteral("Assign a Group to a Position"), &TGroupForm::AssignPosBtnClick);
    entry(QStringLiteral("Label3"), QStringLiteral("Drag & Drop a Group to a Position"), &TGroupForm::Label3Click);
    // (the page takes its scale after the window's own resize)
    if (TScaledArea* area = ScaledArea())
        connect(area, &TScaledArea::ScaleChanged, this, [this] { PlaceMenu(); });

    // the list of places, over the whole window
    FPosLayout = new QWidget(this);
    FPosLayout->setObjectName(QStringLiteral("PosLayout"));
    FPosLayout->setAttribute(Qt::WA_StyledBackground);
    FPosLayout->setStyleSheet(QStringLiteral("#PosLayout{background:rgba(0,0,0,85);}"));
    FPosLayout->installEventFilter(this);
    auto* placesTitle = NewDesignLabel(FPosLayout, QStringLiteral("Assign a Group to a Position"), 16, true, Qt::white);
    placesTitle->setObjectName(QStringLiteral("PosTitleLabel"));
    placesTitle->setAlignment(Qt::AlignCenter);
    FPosCB = new TPopupList(FPosLayout, QStringLiteral("PosCB"));
    // Picking a place moves the selected group; closing the list only hides the overlay.
    connect(FPosCB, &TPopupList::Changed, this, [this](int index) { PosCBChange(index); });
    connect(FPosCB, &TPopupList::Closed, this, [this] { ClosePosDialog(); });
    FPosLayout->hide();

    TTopBar* bar = TopBar();
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { NavLeftLayoutClick(); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { TopBGImageClick(); });
    // The settings button is added to the same row of the top bar that holds the right navigation
    // area.
    auto* banner = static_cast<QHBoxLayout*>(bar->NavRigth()->parentWidget()->layout());
    FSettingsBtn = new TClickArea(bar->NavRigth()->parentWidget());
    FSettingsBtn->setObjectName(QStringLiteral("SettingsBtn"));
    FSettingsBtn->SetPicture(UiPicture(QStringLiteral("settings.svg"), QSize(24, 24)));
    FSettingsBtn->setFixedWidth(44);
    FSettingsBtn->setToolTip(QStringLiteral("Rename or move a group"));
    connect(FSettingsBtn, &TClickArea::Clicked, this, [this] { SettingsBtnClick(); });
    banner->addWidget(FSettingsBtn);
}

void TGroupForm::resizeEvent(QResizeEvent* e)
{
    TBaseForm::resizeEvent(e);
    FPosLayout->setGeometry(rect());
    // The list sits at a third of the window's height with 30 px side margins, and its title sits
    // 40 px above it. For a 600 px high window, the list is at y=200 and the title at y=160.
    FPosCB->setGeometry(30, height() / 3, width() - 60, 36);
    if (auto* title = FPosLayout->findChild<QLabel*>(QStringLiteral("PosTitleLabel")))
        title->setGeometry(30, height() / 3 - 40, width() - 60, 30);
    PlaceMenu();
}

// The menu goes 4 px below the top bar, at the page's current layout scale.
void TGroupForm::PlaceMenu() { FMenu->Place(TopBar()->geometry().bottom() + 4, LayoutScale()); }

void TGroupForm::PrepareGrid()
{
    TGroupsManager& groups = Model::GroupManager();
    QStringList names;
    // There is one name per manager index, so grid row i is always group i.
    for (int k = 0; k < groups.GroupCount(); ++k)
        names << groups.GetGroups(k).name;
    FGrid->SetNames(names);
    // A fixed height of one RowHeight per group lets the card fit the rows exactly; 5 groups give
    // 5*RowHeight.
    FGrid->setFixedHeight(TGroupRows::RowHeight * int(names.size()));
}

// A question dialog counts as open while DialogForm is not null.
bool TGroupForm::QuestionOpen() const { return !DialogForm.isNull(); }

// ---- choosing --------------------------------------------------------------------------

void TGroupForm::PathsGridMouseDown(const QPoint& p)
{
    // The press point is kept in page coordinates, even for a press below the last row, so that
    // the release can be tested as a tap.
    FDummyPoint = FGrid->mapTo(FMainLayout1, p);
    const int row = FGrid->RowAt(p);
    if (row < 0)
        return;
    FGrid->SetSelected(row);
    // In drag mode the press selects the row and shows the rectangle at once, 3 px below the
    // pointer and carrying the row's name.
    if (FDragEnabled) {
        FDragRow = row;
        FDragRectangle->setText(FGrid->Names().at(row));
        FDragRectangle->setGeometry(3, FGrid->mapTo(FLayout1, p).y() + 3, FGrid->width() - 3, TGroupRows::RowHeight);
        FDragRectangle->show();
        FDragRectangle->raise();
        FDragTimer->Start(DragIntervalMs);
    }
}

void TGroupForm::PathsGridMouseMove(const QPoint& p)
{
    // The rectangle moves only while a drag row is held and the rectangle is visible.
    if (FDragRow < 0 || !FDragRectangle->isVisible())
        return;
    FDragTimer->Stop();
    // Only the vertical position follows the pointer; the x position stays fixed.
    FDragRectangle->move(FDragRectangle->x(), FGrid->mapTo(FLayout1, p).y() + 3);
}

void TGroupForm::PathsGridMouseLeave()
{
    // Leaving the grid cancels the drag entirely.
    FDragTimer->Stop();
    FDragRectangle->hide();
    FDragRow = -1;
}

void TGroupForm::PathsGridMouseUp(const QPoint& p)
{
    FDragTimer->Stop();
    const int row = FGrid->RowAt(p);
    // The drag state is captured before the reset below, because it decides whether this release
    // is a move or a tap.
    const int dragged = FDragRow;
    const bool dragging = FDragRectangle->isVisible();
    FDragRectangle->hide();
    FDragRow = -1;
    const QPoint release = FGrid->mapTo(FMainLayout1, p);
    if (row < 0)
        return; // below the last row: nothing (the press point stays)
    // A drop onto its own row falls through to the tap test.
    if (dragging && dragged >= 0 && dragged != row) {
        MoveGroup(dragged, row);
        FDummyPoint = release;
        return;
    }
    // The release counts as a tap when it lies within TapDistance (10 px) of the press on both
    // axes. A press at (100,50) and a release at (108,58) is a tap; a release at (100,61) is not.
    const bool tap = std::abs(release.x() - FDummyPoint.x()) <= TapDistance
                     && std::abs(release.y() - FDummyPoint.y()) <= TapDistance;
    if (tap) {
        FGrid->SetSelected(row);
        PlaceNameEdit(row);
        FCurrentPathSelected = row;
        const int w = FGrid->width();
        // Any tap selects the row and places the name edit, but only a tap on the right seventh of
        // the row chooses the group. For a width of 350, w/7 is 50, so x must exceed 300.
        if (p.x() > w - w / 7)
            SetGroup();
    }
    FDummyPoint = release;
}

void TGroupForm::SetGroup()
{
    if (FGrid->Selected() < 0)
        return;
    // The caller reads SelectedGroupIndex after the form closes with mrOk.
    SelectedGroupIndex = FGrid->Selected();
    done(mrOk);
}

// ---- renaming ---------------------------------------------------------------------------

void TGroupForm::PlaceNameEdit(int row)
{
    const QRect name = FGrid->NameRect(row);
    // The edit is widened by 40 px on the left and 30 px on the right, and trimmed by 3 px at the
    // top and bottom, compared with the painted name's area.
    FNameEdit->setGeometry(QRect(FGrid->mapTo(FMainLayout1, name.topLeft()), name.size()).adjusted(-40, 3, 30, -3));
}

void TGroupForm::SettingsBtnClick()
{
    if (!FMenu->isVisible())
        PlaceMenu(); // at the page's scale of now
    FMenu->setVisible(!FMenu->isVisible());
    if (FMenu->isVisible())
        FMenu->raise();
}

void TGroupForm::EditMenuBtnClick()
{
    FMenu->hide();
    const int row = FGrid->Selected();
    if (row <= 0)
        return; // the first group keeps its name
    FLayout1->setEnabled(false); // the rows are drawn at half opacity meanwhile
    // The old text is recorded before the group's name is set. Unless the edit already held this
    // name, the first tick therefore only records the new text, and the save comes a full tick
    // later at the earliest.
    FFocusedControlText = FNameEdit->text();
    FResetFocusTimer->Start(ResetFocusIntervalMs);
    PlaceNameEdit(row);
    // The painted name is hidden so it does not show beneath the edit.
    FGrid->SetHiddenName(row);
    FNameEdit->show();
    FNameEdit->raise();
    FNameEdit->setText(FGrid->Names().at(row));
    FNameEdit->setFocus();
    FNameEdit->selectAll();
}

void TGroupForm::ResetFocusTimerTimer()
{
    // When the edit was already closed by another route, the timer simply stops.
    if (!FNameEdit->isVisible()) {
        FResetFocusTimer->Stop();
        return;
    }
    if (FNameEdit->text() != FFocusedControlText) {
        FFocusedControlText = FNameEdit->text();
        FResetFocusTimer->Start(ResetFocusIntervalMs);
        return;
    }
    SaveEditorValue();
}

void TGroupForm::SaveEditorValue()
{
    // The form leaves edit mode before the row check, so the edit closes even when nothing is
    // stored.
    FResetFocusTimer->Stop();
    FLayout1->setEnabled(true);
    FNameEdit->hide();
    FGrid->SetHiddenName(-1);
    const int row = FGrid->Selected();
    if (row <= 0)
        return;
    QString text = FNameEdit->text().trimmed();
    // A blank name becomes the row index, not the place number shown: row 3, shown as 4, is named
    // "3".
    if (text.isEmpty())
        text = QString::number(row);
    TGroupsManager& groups = Model::GroupManager();
    try {
        groups.SetGroupName(row, text);
        // An exception from either call is logged and shown, and the grid is rebuilt below in
        // either case.
        groups.StoreToDB(groups.GetGroups(row).id); // shows its own error
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TGroupForm.SaveEditorValue error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QString::fromUtf8(e.what()));
    }
    // The rows are rebuilt from the manager, so they show what the manager holds after the
    // attempt.
    PrepareGrid();
    FGrid->SetSelected(row);
    ShowBaseHint(QStringLiteral("Updated"));
}

void TGroupForm::MainLayout1Click()
{
    if (FNameEdit->isVisible())
        SaveEditorValue();
}

// ---- moving -------------------------------------------------------------------------------

void TGroupForm::StoreAll()
{
    TGroupsManager& groups = Model::GroupManager();
    TSqliteConnection& db = TMainDM::RequireUserDB();
    // Every group's row is rewritten inside this transaction; a failure throws before Commit is
    // reached.
    TSqliteTransaction tx(db);
    for (int i = 0; i < groups.GroupCount(); ++i)
        if (!groups.StoreToDB(groups.GetGroups(i).id, db))
            throw std::runtime_error("the group \"" + groups.GetGroups(i).name.toStdString() + "\" was not stored");
    tx.Commit();
}

void TGroupForm::MoveGroup(int from, int to)
{
    if (from == to)
        return;
    TGroupsManager& groups = Model::GroupManager();
    try {
        // The manager reorders in memory first; if storing fails, the catch reloads the stored
        // order over it.
        groups.MoveGroup(from, to);
        StoreAll();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TGroupForm.MoveGroup error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The new order of the groups could not be stored: %1")
                             .arg(QString::fromUtf8(e.what())));
        // the order as stored
        try {
            // A failed reload is only logged, and the grid then shows whatever the manager holds.
            groups.LoadFromDB();
        } catch (const std::exception& reload) {
            LogFileAdd(QStringLiteral("TGroupForm.MoveGroup reload error: ") + QString::fromUtf8(reload.what()));
        }
    }
    PrepareGrid();
    // Row to is selected in both cases, whether or not storing succeeded.
    FGrid->SetSelected(to);
}

void TGroupForm::PreparePosCB(int index)
{
    TGroupsManager& groups = Model::GroupManager();
    QStringList places;
    for (int k = 0; k < groups.GroupCount(); ++k)
        places << QString::number(k + 1);
    FPosCB->Fill(places, index);
}

void TGroupForm::AssignPosBtnClick()
{
    FMenu->hide();
    const int row = FGrid->Selected();
    if (row < 0)
        return;
    // the list opens on the group's own place
    PreparePosCB(row);
    FPosLayout->setGeometry(rect());
    FPosLayout->show();
    FPosLayout->raise();
    FPosCB->Open();
}

void TGroupForm::PosCBChange(int index)
{
    const int row = FGrid->Selected();
    if (row < 0 || index < 0)
        return;
    // The place text is turned back into a row, so picking "3" moves the group to row 2. Picking
    // its own place does nothing, because MoveGroup returns early.
    const int place = FPosCB->itemText(index).toInt();
    MoveGroup(row, place - 1);
}

void TGroupForm::ClosePosDialog() { FPosLayout->hide(); }

void TGroupForm::Label3Click()
{
    // While drag mode is off, a press only selects a row.
    FDragEnabled = !FDragEnabled;
    FMenu->hide();
    ShowBaseHint(FDragEnabled ? QStringLiteral("Drag a group onto its new place")
                              : QStringLiteral("Drag and drop is off"));
}

// ---- leaving --------------------------------------------------------------------------------

void TGroupForm::NavLeftLayoutClick()
{
    // Any name being edited is stored first; the form then closes with mrOk unless a question
    // dialog is open.
    MainLayout1Click();
    if (!QuestionOpen())
        done(mrOk);
}

void TGroupForm::TopBGImageClick()
{
    // Closing through the title image gives mrCancel, but a name being edited is still stored
    // before the form closes.
    if (!QuestionOpen()) {
        MainLayout1Click();
        done(mrCancel);
    }
}

void TGroupForm::FormDeactivate()
{
    TBaseForm::FormDeactivate();
    FMenu->hide();
}

void TGroupForm::keyReleaseEvent(QKeyEvent* e)
{
    // The back key stores a name being edited and closes with mrCancel.
    if (e->key() == Qt::Key_Back) {
        e->accept();
        MainLayout1Click();
        done(mrCancel);
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

void TGroupForm::reject()
{
    // Each reject closes one layer: the places overlay first, then the rename, and only then the
    // form itself.
    if (FPosLayout->isVisible()) {
        ClosePosDialog();
        return;
    }
    if (FNameEdit->isVisible()) {
        SaveEditorValue();
        return;
    }
    TopBGImageClick();
}

void TGroupForm::closeEvent(QCloseEvent* e)
{
    // Closing is refused while a question dialog is open.
    if (QuestionOpen()) {
        e->ignore();
        return;
    }
    MainLayout1Click();
    TBaseForm::closeEvent(e);
}

bool TGroupForm::eventFilter(QObject* watched, QEvent* e)
{
    // TGroupRows accepts its own presses, so only presses beside the list reach the page here.
    if (watched == FMainLayout1 && e->type() == QEvent::MouseButtonPress) {
        MainLayout1Click(); // a click beside the list stores a name being edited
        FMenu->hide();
    } else if (watched == FPosLayout && e->type() == QEvent::MouseButtonRelease) {
        ClosePosDialog();
        // A release on the dim overlay closes it and is consumed.
        return true;
    }
    return TBaseForm::eventFilter(watched, e);
}

} // namespace qm
