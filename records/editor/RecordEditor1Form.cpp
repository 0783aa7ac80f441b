/*
 * Builds and runs the contact page of the record editor: a scrolled column of touch-style rows for
 * the name parts, gender, address, e-mail and three phone numbers, a note box and the group and
 * position pickers, between a title and the undo/save buttons. Each row's field is registered by
 * name in FFields and then copied into FContactEdits for Contact/SetContact and into FStateEdits
 * for the change test. FormShow snapshots GetState once per opening. TopBGImageClick, reached from
 * the buttons, the top bar, the back key and reject, compares against that snapshot and either
 * saves through the owning editor or restores it.
 */
#include "records/editor/RecordEditor1Form.h"

#include "core/LogFile.h"
#include "core/model/Model.h"
#include "core/sync/SyncLimits.h"
#include "core/text/ClipboardService.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "records/cards/FieldRows.h"
#include "records/editor/EditorWidgets.h"
#include "records/editor/RecordEditorForm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

namespace qm {

// Set by the constructor; the destructor clears it only while it still points at this form.
QPointer<TRecordEditor1Form> RecordEditor1;

namespace {

// GenderClick picks the list row by this order, and text that is not in it selects row 0.
const QStringList kGenders = {QStringLiteral("None"), QStringLiteral("Male"), QStringLiteral("Female"),
                              QStringLiteral("LGBT")};

// The order of the change test's lines (the position follows).
const QStringList kStateFields = {
    QStringLiteral("NameEdit"),     QStringLiteral("Email2Edit"), QStringLiteral("FirstNameEdit"),
    QStringLiteral("StreetEdit"),   QStringLiteral("CityEdit"),   QStringLiteral("TelEdit"),
    QStringLiteral("MiNameEdit"),   QStringLiteral("LastNameEdit"), QStringLiteral("StateEdit"),
    QStringLiteral("ZipEdit"),      QStringLiteral("CommentMemo"), QStringLiteral("GenderEdit"),
    QStringLiteral("WorkEdit"),     QStringLiteral("HomeEdit")};

// The order in which a click looks for the field under it.
const QStringList kClickOrder = {
    QStringLiteral("CommentMemo"), QStringLiteral("NameEdit"),   QStringLiteral("Email2Edit"),
    QStringLiteral("FirstNameEdit"), QStringLiteral("MiNameEdit"), QStringLiteral("LastNameEdit"),
    QStringLiteral("GenderEdit"),  QStringLiteral("StreetEdit"), QStringLiteral("CityEdit"),
    QStringLiteral("StateEdit"),   QStringLiteral("ZipEdit"),    QStringLiteral("TelEdit"),
    QStringLiteral("WorkEdit"),    QStringLiteral("HomeEdit")};

// A white rounded box holding the group or the position choice.
class TChoiceBox : public QWidget {
public:
    // Fixed at the editor rows' height so that the group and position boxes line up with the rows
    // above them.
    TChoiceBox(QWidget* parent, const QString& name) : QWidget(parent)
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(TEditorRow::RowHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::CardLine, 1));
        p.setBrush(Qt::white);
        // Inset by half a pixel so the 1-pixel antialiased outline falls on whole pixels inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

TRecordEditor1Form::TRecordEditor1Form(TRecordEditorForm* editor)
    : TBaseForm(nullptr, QStringLiteral("RecordEditor1Form")), FEditor(editor)
{
    RecordEditor1 = this;
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setObjectName(QStringLiteral("MainLayout"));
    column->setContentsMargins(14, 8, 14, 10);
    column->setSpacing(6);

    QLabel* title = NewDesignLabel(page, QStringLiteral("Contact Information"), 17, true, Theme::Ink);
    title->setObjectName(QStringLiteral("TitleLabel"));
    column->addWidget(title);

    QVBoxLayout* rows = nullptr;
    // Fills FContent and rows; the content goes into the area only at the end, after all rows are
    // added.
    FScroll = NewRowsScroll(page, FContent, rows, 6);
    // A stretch above 0 shares the spare width, while 0 leaves a fixed-width row at its own width;
    // e.g. Mobile, Work and Home with 1 each get a third each.
    auto line = [&](std::initializer_list<std::pair<TEditorRow*, int>> items) {
        auto* l = new QHBoxLayout;
        l->setSpacing(6);
        for (const auto& [row, stretch] : items) {
            if (stretch > 0)
                l->addWidget(row, stretch);
            else
                l->addWidget(row);
        }
        rows->addLayout(l);
    };

    TEditorRow* nameRow = AddRow(FContent, QStringLiteral("NameEdit"), QStringLiteral("Destination name"));
    // The name row is hidden here but still registered, so Contact, SetContact and the change test
    // all include it.
    nameRow->hide();
    rows->addWidget(nameRow);
    TEditorRow* first = AddRow(FContent, QStringLiteral("FirstNameEdit"), QStringLiteral("First Name"));
    TEditorRow* mi = AddRow(FContent, QStringLiteral("MiNameEdit"), QStringLiteral("MI"));
    mi->setFixedWidth(64);
    // The middle initial takes one character; the state field takes two.
    mi->Edit()->setMaxLength(1);
    line({{first, 1}, {mi, 0}});
    TEditorRow* last = AddRow(FContent, QStringLiteral("LastNameEdit"), QStringLiteral("Last Name"));
    TEditorRow* gender = AddRow(FContent, QStringLiteral("GenderEdit"), QStringLiteral("Gender"));
    gender->setFixedWidth(112);
    gender->Edit()->setReadOnly(true);
    line({{last, 1}, {gender, 0}});
    rows->addWidget(AddRow(FContent, QStringLiteral("StreetEdit"), QStringLiteral("Address")));
    TEditorRow* city = AddRow(FContent, QStringLiteral("CityEdit"), QStringLiteral("City"));
    TEditorRow* state = AddRow(FContent, QStringLiteral("StateEdit"), QStringLiteral("State"));
    state->setFixedWidth(70);
    state->Edit()->setMaxLength(2);
    // starts empty: a sample text here would be stored with every new destination
    TEditorRow* zip = AddRow(FContent, QStringLiteral("ZipEdit"), QStringLiteral("Zip"));
    zip->setFixedWidth(86);
    zip->Edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    line({{city, 1}, {state, 0}, {zip, 0}});
    TEditorRow* email = AddRow(FContent, QStringLiteral("Email2Edit"), QStringLiteral("Email"));
    email->Edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    rows->addWidget(email);
    // One validator, owned by the form, serves all three phone fields; `*` lets an empty field
    // through.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1234567890]*")), this);
    TEditorRow* tel = AddRow(FContent, QStringLiteral("TelEdit"), QStringLiteral("Mobile"));
    TEditorRow* work = AddRow(FContent, QStringLiteral("WorkEdit"), QStringLiteral("Work"));
    TEditorRow* home = AddRow(FContent, QStringLiteral("HomeEdit"), QStringLiteral("Home"));
    for (TEditorRow* r : {tel, work, home}) {
        r->Edit()->setValidator(digits);
        r->Edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    }
    line({{tel, 1}, {work, 1}, {home, 1}});

    // the note
    auto* noteBox = new QWidget(FContent);
    noteBox->setObjectName(QStringLiteral("CommentRectangle"));
    noteBox->setFixedHeight(78);
    noteBox->setAttribute(Qt::WA_StyledBackground);
    noteBox->setStyleSheet(QStringLiteral("#CommentRectangle{background:white;border:1px solid %1;border-radius:8px;}")
                               .arg(Theme::Css(Theme::CardLine)));
    auto* noteLayout = new QVBoxLayout(noteBox);
    noteLayout->setContentsMargins(8, 4, 8, 4);
    // bounded where it is typed, at what every other device takes (the note
    // is stored as typed)
    FComment = new TNoteEdit(noteBox, SyncLimits::MaxTextBytes);
    // A note cut at the byte bound reports it in the form's hint.
    connect(FComment, &TNoteEdit::Cut, this, [this] { ShowBaseHint(FComment->CutMessage()); });
    FComment->setObjectName(QStringLiteral("CommentMemo"));
    FComment->setFrameShape(QFrame::NoFrame);
    FComment->setFont(Theme::DesignFont(14));
    FComment->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;color:#015583;}"));
    FComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The note ignores the mouse until FocusField enables it, so the router decides what a click
    // does; losing focus makes it transparent again in eventFilter.
    FComment->setAttribute(Qt::WA_TransparentForMouseEvents);
    FComment->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both the editor and its viewport are watched, since eventFilter handles focus loss and
    // double clicks on either.
    FComment->installEventFilter(this);
    FComment->viewport()->installEventFilter(this);
    noteLayout->addWidget(FComment);
    FNotesLabel = new QLabel(QStringLiteral("Notes"), noteBox);
    FNotesLabel->setObjectName(QStringLiteral("Label3"));
    FNotesLabel->setFont(Theme::DesignFont(15));
    FNotesLabel->setStyleSheet(QStringLiteral("color:#8AA3B3;background:transparent;"));
    FNotesLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    FNotesLabel->move(14, 8);
    connect(FComment, &QPlainTextEdit::textChanged, this,
            [this] { FNotesLabel->setVisible(FComment->document()->isEmpty() && !FComment->hasFocus()); });
    rows->addWidget(noteBox);

    // group and position
    QLabel* assign = new QLabel(QStringLiteral("Assign Position & Panel"), FContent);
    assign->setObjectName(QStringLiteral("AssignPosLabel"));
    assign->setFont(Theme::DesignFont(12, true));
    assign->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Muted)));
    rows->addWidget(assign);
    auto* assignLine = new QHBoxLayout;
    assignLine->setSpacing(6);
    // Builds one picker box and hands its label back through the reference; the box's own filter
    // opens the matching list on release.
    auto choice = [&](const QString& boxName, const QString& labelName, QLabel*& label) {
        auto* box = new TChoiceBox(FContent, boxName);
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(12, 0, 8, 0);
        label = new QLabel(box);
        label->setObjectName(labelName);
        label->setFont(Theme::DesignFont(14, true));
        label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* arrow = new QLabel(box);
        arrow->setPixmap(UiPicture(QStringLiteral("chevron-down.svg"), QSize(18, 18)));
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->addWidget(label, 1);
        l->addWidget(arrow);
        box->installEventFilter(this);
        return box;
    };
    FGroupRectangle = choice(QStringLiteral("GroupRectangle"), QStringLiteral("GroupLabel"), FGroupLabel);
    FPosRectangle = choice(QStringLiteral("PosRectangle"), QStringLiteral("PosLabel"), FPosLabel);
    FPosRectangle->setFixedWidth(96);
    assignLine->addWidget(FGroupRectangle, 1);
    assignLine->addWidget(FPosRectangle);
    rows->addLayout(assignLine);
    rows->addStretch(1);
    FScroll->setWidget(FContent);
    column->addWidget(FScroll, 1);

    // Undo and Save both run TopBGImageClick, which asks about saving only when something changed.
    const TDialogButtonRow buttons = TDialogButtonRow::Add(page, column, QStringLiteral("SaveBtn"));
    connect(buttons.Undo, &QAbstractButton::clicked, this, [this] { TopBGImageClick(); });
    connect(buttons.Save, &QAbstractButton::clicked, this, [this] { TopBGImageClick(); });

    FGenderCB = new TDropList(page, QStringLiteral("GenderCB"));
    FGenderCB->SetItems(kGenders);
    // The gender list starts on "None".
    FGenderCB->List()->setCurrentRow(0);
    connect(FGenderCB, &TDropList::Chosen, this, [this](int, const QString& text) {
        Field(QStringLiteral("GenderEdit"))->setText(text);
    });
    FGroupsCB = new TDropList(page, QStringLiteral("GroupsCB"));
    // Rows of the groups list follow the group manager's order, since AssignPosLayoutClick fills
    // it that way, so the row index is a group index.
    connect(FGroupsCB, &TDropList::Chosen, this, [this](int index, const QString&) { GroupsCBChange(index); });
    FPosCB = new TDropList(page, QStringLiteral("PosCB"));
    connect(FPosCB, &TDropList::Chosen, this, [this](int index, const QString&) { PosCBChange(index); });

    // The candidates are rebuilt on every click in kClickOrder with the note first; the note is
    // FComment because it is not in FFields.
    FRouter = new TTouchRouter(
        FContent,
        [this] {
            QList<QWidget*> fields;
            for (const QString& name : kClickOrder)
                fields << (name == QLatin1String("CommentMemo") ? static_cast<QWidget*>(FComment) : Field(name));
            return fields;
        },
        [this](QWidget* field) { FocusField(field); });

    TopBar()->NavRigth()->setVisible(false);
    WireTopBar(this, [this] { TopBGImageClick(); }, [this] { HelpImageClick(); });
    // Runs after every row exists, because it looks the fields up by name.
    FindContactEdits();
    FinishCreate();
}

TRecordEditor1Form::~TRecordEditor1Form()
{
    // A newer form that registered itself meanwhile keeps its registration.
    if (RecordEditor1 == this)
        RecordEditor1 = nullptr;
}

TEditorRow* TRecordEditor1Form::AddRow(QWidget* parent, const QString& editName, const QString& caption)
{
    // Names follow the field's name; e.g. "FirstNameEdit" gives "FirstNameRectangle" and
    // "FirstNameLabel".
    QString rowName = editName;
    rowName.replace(QLatin1String("Edit"), QLatin1String("Rectangle"));
    QString captionName = editName;
    captionName.replace(QLatin1String("Edit"), QLatin1String("Label"));
    auto* row = new TEditorRow(parent, rowName, editName, caption, captionName);
    QLineEdit* edit = row->Edit();
    // When editing ends, the row stops taking clicks again and its caption moves back inside an
    // empty field.
    connect(edit, &QLineEdit::editingFinished, this, [row] {
        row->SetClickable(false);
        row->UpdateCaption();
    });
    edit->installEventFilter(this);
    if (editName == QLatin1String("NameEdit"))
        row->installEventFilter(this);
    FRows << row;
    // When a name is added twice, the first field registered under it stays.
    if (!FFields.contains(editName))
        FFields.insert(editName, row->Edit());
    return row;
}

// A name that was never registered gives a null pointer.
QLineEdit* TRecordEditor1Form::Field(const QString& name) const { return FFields.value(name); }

void TRecordEditor1Form::FindContactEdits()
{
    // The order must match the TContactEdit values; the static_assert checks only the count.
    static const char* const kNames[] = {"NameEdit", "Email2Edit", "FirstNameEdit", "MiNameEdit", "LastNameEdit",
                                         "GenderEdit", "StreetEdit", "CityEdit", "StateEdit", "ZipEdit",
                                         "TelEdit", "WorkEdit", "HomeEdit"};
    static_assert(std::size(kNames) == ceCount);
    for (int e = 0; e < ceCount; ++e) {
        FContactEdits[e] = Field(QLatin1String(kNames[e]));
        Q_ASSERT(FContactEdits[e]);
    }
    FStateEdits.clear();
    for (const QString& name : kStateFields)
        FStateEdits << (name == QLatin1String("CommentMemo") ? nullptr : Field(name));
}

TContactFields TRecordEditor1Form::Contact() const
{
    TContactFields c;
    const auto text = [this](TContactEdit edit) { return FContactEdits[edit]->text(); };
    c.Name = text(ceName);
    c.Email2 = text(ceEmail2);
    c.FirstName = text(ceFirstName);
    c.MiName = text(ceMiName);
    c.LastName = text(ceLastName);
    c.Gender = text(ceGender);
    c.Street = text(ceStreet);
    c.City = text(ceCity);
    c.State = text(ceState);
    c.Zip = text(ceZip);
    c.Tel = text(ceTel);
    c.Work = text(ceWork);
    c.Home = text(ceHome);
    c.Comment = FComment->Note();
    return c;
}

void TRecordEditor1Form::SetContact(const TContactFields& c)
{
    // a field that holds the text already is left alone (as the editor's
    // own fields are): setting it again only lays its text out again
    const auto set = [this](TContactEdit edit, const QString& value) { SetRowEditText(FContactEdits[edit], value); };
    set(ceName, c.Name);
    set(ceEmail2, c.Email2);
    set(ceFirstName, c.FirstName);
    set(ceMiName, c.MiName);
    set(ceLastName, c.LastName);
    set(ceGender, c.Gender);
    set(ceStreet, c.Street);
    set(ceCity, c.City);
    set(ceState, c.State);
    set(ceZip, c.Zip);
    set(ceTel, c.Tel);
    set(ceWork, c.Work);
    set(ceHome, c.Home);
    // Compared first, like the rows, so the same note is not laid out again.
    if (FComment->Note() != c.Comment)
        FComment->SetNote(c.Comment);
}

QStringList TRecordEditor1Form::GetState() const
{
    QStringList state;
    // One extra entry for the position, which always comes last.
    state.reserve(FStateEdits.size() + 1);
    for (const QLineEdit* edit : FStateEdits)
        state << (edit ? edit->text() : FComment->Note());
    // Without an editor the position is stored as 0.
    state << QString::number(FEditor ? FEditor->PosValue() : 0);
    return state;
}

void TRecordEditor1Form::RestoreState()
{
    // Nothing is restored without a snapshot or with one of the wrong length, which would misalign
    // the fields.
    if (!FHasState || FStoredState.size() != kStateFields.size() + 1)
        return;
    for (qsizetype i = 0; i < kStateFields.size(); ++i) {
        const QString& name = kStateFields.at(i);
        if (name == QLatin1String("CommentMemo"))
            FComment->SetNote(FStoredState.at(i));
        else
            Field(name)->setText(FStoredState.at(i));
    }
    if (FEditor)
        FEditor->SetPosValue(FStoredState.last().toInt());
    UpdateGroupLabels();
}

// The whole list is compared, position included; e.g. moving only from position 3 to 4 counts as a
// change.
bool TRecordEditor1Form::WasChanges() const { return FHasState && FStoredState != GetState(); }

void TRecordEditor1Form::FormShow()
{
    TBaseForm::FormShow();
    // The values as the editor showed the page. A page that comes back
    // from a lock is still open: its changes stay changes.
    if (!FOpen) {
        FStoredState = GetState();
        FHasState = true;
        FOpen = true;
    }
    UpdateGroupLabels();
}

void TRecordEditor1Form::FormHide()
{
    TBaseForm::FormHide();
    HideKeyboard();
}

void TRecordEditor1Form::UpdateGroupLabels()
{
    if (!FEditor)
        return;
    FGroupLabel->setText(FEditor->GroupName(FEditor->GroupTag()));
    FPosLabel->setText(QString::number(FEditor->PosValue()));
}

void TRecordEditor1Form::TopBGImageClick()
{
    ClearFormFocus(this);
    FGroupsCB->hide();
    FPosCB->hide();
    FGenderCB->hide();
    const bool changed = WasChanges();
    // Cleared before anything else, so the next FormShow takes a fresh snapshot whatever the
    // answer.
    FOpen = false; // the next showing is the editor's
    if (!changed)
        HideOnTimer();
    if (FEditor)
        FEditor->ComeBack();
    if (!changed)
        return;
    hide(); // the question comes up over the editor at once, the page gone
    // asked over the editor, which steps aside meanwhile as for its own questions
    const int answer = TRecordEditorForm::Ask(FEditor.data(), QStringLiteral("Save Changes in Personal Information?"));
    if (answer == mrYes) {
        if (FEditor)
            FEditor->CheckSavingScriptBeforeDoThis(false, {});
    } else {
        RestoreState();
    }
}

void TRecordEditor1Form::AssignPosLayoutClick()
{
    if (!FEditor)
        return;
    QStringList names;
    int current = -1;
    TGroupsManager& groups = Model::GroupManager();
    // current stays -1 when the editor's group is not among the groups, and no row is preselected.
    for (int i = 0; i < groups.GroupCount(); ++i) {
        const TGroupItem g = groups.GetGroups(i);
        names << g.name;
        if (g.id == FEditor->GroupTag())
            current = i;
    }
    FGroupsCB->SetItems(names);
    {
        // The list's signals are blocked while the current group is preselected.
        const QSignalBlocker block(FGroupsCB->List());
        FGroupsCB->List()->setCurrentRow(current);
    }
    FPosCB->hide();
    FGroupsCB->ShowUnder(FGroupRectangle);
}

void TRecordEditor1Form::GroupsCBChange(int index)
{
    if (!FEditor)
        return;
    TGroupsManager& groups = Model::GroupManager();
    if (index < 0 || index >= groups.GroupCount())
        return;
    const int id = groups.GetGroups(index).id;
    FEditor->SetGroupTag(id);
    Model::CurrentPath().GroupID = id;
    UpdateGroupLabels();
}

void TRecordEditor1Form::PosRectangleClick()
{
    if (!FEditor)
        return;
    QStringList positions;
    // Positions 1 to 99, so row = position - 1; e.g. position 7 selects row 6, and position 0
    // selects nothing.
    for (int i = 1; i <= 99; ++i)
        positions << QString::number(i);
    FPosCB->SetItems(positions);
    {
        const QSignalBlocker block(FPosCB->List());
        FPosCB->List()->setCurrentRow(FEditor->PosValue() - 1);
    }
    FGroupsCB->hide();
    FPosCB->ShowUnder(FPosRectangle);
    // Brings a preselected position far down the list into view.
    if (QListWidgetItem* item = FPosCB->List()->currentItem())
        FPosCB->List()->scrollToItem(item);
}

void TRecordEditor1Form::PosCBChange(int index)
{
    if (!FEditor || index < 0)
        return;
    // Row back to position: row 6 becomes position 7.
    FEditor->SetPosValue(index + 1);
    FPosLabel->setText(QString::number(index + 1));
}

void TRecordEditor1Form::GenderClick()
{
    const QString gender = Field(QStringLiteral("GenderEdit"))->text();
    {
        const QSignalBlocker block(FGenderCB->List());
        // indexOf gives -1 for unknown text, which max turns into row 0.
        FGenderCB->List()->setCurrentRow(std::max(0, int(kGenders.indexOf(gender))));
    }
    // Anchored to the whole gender row, the field's parent, not to the field.
    FGenderCB->ShowUnder(Field(QStringLiteral("GenderEdit"))->parentWidget());
}

void TRecordEditor1Form::HelpImageClick() { OpenHelpForm(this, htmNone); }

void TRecordEditor1Form::ClickAt(const QPoint& contentPoint) { FRouter->ClickAt(contentPoint); }

void TRecordEditor1Form::FocusField(QWidget* field)
{
    // The note is the only candidate that is not a line edit: mouse input is turned back on, it
    // gets the focus through the scaled area, the placeholder goes and the keyboard is requested.
    if (field == FComment) {
        FComment->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        FComment->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        FComment->setEnabled(true);
        ScaledArea()->FocusControl(FComment);
        FNotesLabel->hide();
        ShowKeyboard(FComment);
        return;
    }
    // The gender field is read-only, so a click opens the gender list instead of focusing it.
    if (field == Field(QStringLiteral("GenderEdit"))) {
        GenderClick();
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        FocusRowEdit(this, edit);
}

void TRecordEditor1Form::CopyOnDoubleClick(const QString& text)
{
    // Without a clipboard service nothing is copied and no hint is shown.
    if (TClipboardService* clipboard = ClipboardSvc()) {
        clipboard->SetText(text);
        ShowBaseHint(QStringLiteral("Copy to Clipboard"));
    }
}

bool TRecordEditor1Form::eventFilter(QObject* watched, QEvent* e)
{
    // The press is swallowed on both boxes, so only the release opens a list.
    if ((watched == FGroupRectangle || watched == FPosRectangle) && e->type() == QEvent::MouseButtonPress)
        return true; // the release opens the list
    if ((watched == FGroupRectangle || watched == FPosRectangle) && e->type() == QEvent::MouseButtonRelease) {
        if (watched == FGroupRectangle)
            AssignPosLayoutClick();
        else
            PosRectangleClick();
        return true;
    }
    if (FComment && (watched == FComment || watched == FComment->viewport()) && e->type() == QEvent::FocusOut) {
        // Errors while restoring the note after focus loss are logged and do not stop the event.
        try {
            FComment->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            FComment->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            FNotesLabel->setVisible(FComment->document()->isEmpty());
        } catch (const std::exception& ex) {
            LogFileAdd(QStringLiteral("TRecordEditor1Form.CommentMemoExit error: ") + QString::fromUtf8(ex.what()));
        }
    }
    // Double clicks copy only the note or the destination name; other fields are left to normal
    // handling.
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (FComment && (watched == FComment->viewport() || watched == FComment))
            CopyOnDoubleClick(FComment->Note());
        else if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit->objectName() == QLatin1String("NameEdit"))
            CopyOnDoubleClick(edit->text());
    }
    return TBaseForm::eventFilter(watched, e);
}

void TRecordEditor1Form::keyReleaseEvent(QKeyEvent* e)
{
    // The back key first closes the on-screen keyboard and clears the focus; only a back press
    // without the keyboard leaves the page.
    if (e->key() == Qt::Key_Back) {
        e->accept();
        if (IsKeyboardShown()) {
            HideKeyboard();
            ClearFormFocus(this);
        } else {
            TopBGImageClick();
        }
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

// Rejecting the form takes the same route as the back button, so unsaved changes are still asked
// about.
void TRecordEditor1Form::reject() { TopBGImageClick(); }

} // namespace qm
