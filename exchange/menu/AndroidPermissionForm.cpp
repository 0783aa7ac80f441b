/*
 * Builds the permission page: a heading with a settings picture, an explanation, and a scrolling
 * list whose rows are copies of one hidden template row, each driven by a TOptionItem. AddOption
 * makes a row copy, and the item then finds the copy's text label, state label and button by
 * walking its child widgets, so that search depends on the template's nesting. An item keeps its
 * text, click handler and on/off state even before it holds a row, and applies them again once
 * SetClone runs. Every way of closing ends the form with mrOk, and SettingsImageClick also raises
 * FSettingsNeed for the caller to read.
 */
#include "exchange/menu/AndroidPermissionForm.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

namespace {
const QColor kStateColour{0x02, 0x56, 0x84};

// True only for a label that holds a non-null pixmap. SetClone uses this to tell picture labels
// apart from text labels.
bool IsPicture(const QWidget* w)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    return label && !label->pixmap().isNull();
}

// Walks the children in creation order and skips layouts and other non-widget objects, so a widget
// whose layout was made before its label still yields the label.
QWidget* FirstChildWidget(const QWidget* w)
{
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o))
            return c;
    return nullptr;
}
} // namespace

// ---- TOptionItem -----------------------------------------------------------------

TOptionItem::TOptionItem(const QString& name) : FName(name) {}

// The item owns its row copy, so destroying the item also removes the row from the list.
TOptionItem::~TOptionItem() { delete FClone; }

void TOptionItem::SetClone(QWidget* row)
{
    // Passing the row already held keeps it. Passing a different row, or null, deletes the old row
    // first.
    if (FClone != row) {
        delete FClone;
        FClone = row;
    }
    // The parts are cleared before the search so that a null row, or a row lacking some part,
    // leaves those pointers null rather than pointing into a deleted row.
    FLabel = nullptr;
    FLabelOnOff = nullptr;
    FButton = nullptr;
    if (!FClone)
        return;
    for (QObject* o : FClone->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!FLabel && !IsPicture(label))
                FLabel = label;
            continue;
        }
        // a container: its children hold the button and the state label
        for (QObject* co : w->children()) {
            auto* c = qobject_cast<QWidget*>(co);
            if (!c)
                continue;
            // Each grandchild is judged by its own first child widget, so one with no child
            // widgets can become neither the button nor the state label.
            QWidget* first = FirstChildWidget(c);
            if (!first)
                continue;
            if (!FButton && IsPicture(first))
                FButton = qobject_cast<QAbstractButton*>(c);
            else if (!FLabelOnOff && qobject_cast<QLabel*>(first) && !IsPicture(first))
                FLabelOnOff = qobject_cast<QLabel*>(first);
        }
    }
    // Applies again what was stored before the row existed. AddOption sets the text and the click
    // handler before calling SetClone, so without these calls a new row would show the template's
    // text and have no click binding.
    SetOnClick(FClick);
    SetText(FText);
    SetChecked(FChecked);
}

void TOptionItem::SetText(const QString& value)
{
    // The text is kept even when there is no label, so a later SetClone can show it.
    FText = value;
    if (FLabel)
        FLabel->setText(value);
}

void TOptionItem::SetOnClick(std::function<void()> handler)
{
    FClick = std::move(handler);
    if (FButton) {
        // Dropping every earlier clicked connection stops repeated SetOnClick or SetClone calls
        // from stacking bindings, which would run the handler once per binding. The button is the
        // context object, so the connection ends when the button is deleted.
        QObject::disconnect(FButton, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(FButton, &QAbstractButton::clicked, FButton, [this] { Click(); });
    }
}

void TOptionItem::SetOnCheck(std::function<bool()> func)
{
    FCheck = std::move(func);
    Check();
}

bool TOptionItem::Check()
{
    // With no check function the option counts as off.
    const bool on = FCheck ? FCheck() : false;
    SetChecked(on);
    return on;
}

void TOptionItem::SetChecked(bool value)
{
    FChecked = value;
    if (!FLabelOnOff)
        return;
    // The option keyed "LockScreenEnable" reads YES or NO, and every other key reads ON or OFF.
    if (FName == QLatin1String("LockScreenEnable"))
        FLabelOnOff->setText(value ? QStringLiteral("YES") : QStringLiteral("NO"));
    else
        FLabelOnOff->setText(value ? QStringLiteral("ON") : QStringLiteral("OFF"));
    // Sets the same colour the template gives its state label, so a bound row keeps that look
    // after each change.
    FLabelOnOff->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(kStateColour)));
}

void TOptionItem::Click()
{
    if (FClick)
        FClick();
}

// ---- TAndroidPermissionForm ----------------------------------------------------------

TAndroidPermissionForm::TAndroidPermissionForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("AndroidPermissionForm"))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(22, 20, 22, 24);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    auto* emblem = new QLabel(page);
    emblem->setObjectName(QStringLiteral("PermissionImage"));
    emblem->setPixmap(UiPicture(QStringLiteral("menu-permission.svg"), QSize(48, 48), 4.0));
    head->addWidget(emblem);
    auto* title = new QLabel(QStringLiteral("Permissions"), page);
    title->setObjectName(QStringLiteral("CaptionLabel"));
    title->setFont(Theme::DesignFont(21, true));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Ink)));
    head->addWidget(title, 1);
    auto* settings = new TClickArea(page);
    settings->setObjectName(QStringLiteral("SettingsImage"));
    settings->SetPicture(UiPicture(QStringLiteral("menu-settings.svg"), QSize(36, 36), 4.0));
    // the touch area is 10 wider on every side than the picture
    settings->setFixedSize(56, 56);
    head->addWidget(settings);
    column->addLayout(head);
    column->addSpacing(12);

    FModeLabel = new QLabel(page);
    FModeLabel->setObjectName(QStringLiteral("ModeLabel"));
    FModeLabel->setWordWrap(true);
    FModeLabel->setAlignment(Qt::AlignCenter);
    FModeLabel->setFont(Theme::DesignFont(14));
    FModeLabel->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Ink)));
    FModeLabel->setText(QStringLiteral("The following options must be in the ON \r\n"
                                       "position for Quillmere to serve you efficiently. \r\n"
                                       "Please locate them on the appropriate panel.\r\n"
                                       "If they are not ON, please switch them ON."));
    column->addWidget(FModeLabel);
    column->addSpacing(14);

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("OptionsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("OptionsList"));
    list->setStyleSheet(QStringLiteral("#OptionsList{background:transparent;}"));
    FList = new QVBoxLayout(list);
    FList->setContentsMargins(0, 0, 0, 0);
    FList->setSpacing(8);
    // The template row stays in the list, hidden, as its first item. AddOption also reaches the
    // list widget through the template's parentWidget().
    FExampleRect = CloneExampleRow(list);
    FExampleRect->setObjectName(QStringLiteral("ExampleRect"));
    FExampleRect->hide();
    FList->addWidget(FExampleRect);
    // The stretch stays last so the rows sit at the top, and AddOption inserts at count() - 1,
    // just before it. With only the template and the stretch, count() is 2, so the first option
    // goes to index 1 and the second to index 2.
    FList->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    const TDialogButtonRow buttons = TDialogButtonRow::Add(page, column, QStringLiteral("ActionBtn"));
    TTopBar* bar = TopBar();
    // The right arrow is hidden, so this form has no forward step.
    bar->NavRigth()->setVisible(false);
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrOk); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrOk); });
    connect(buttons.Undo, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    connect(buttons.Save, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    // The settings picture is the only path that sets FSettingsNeed before closing.
    connect(settings, &TClickArea::Clicked, this, [this] { SettingsImageClick(); });
    FinishCreate();
}

// Clearing here deletes every item, and through it every row, while the list widget that parents
// those rows still exists.
TAndroidPermissionForm::~TAndroidPermissionForm() { FOptionItems.clear(); }

// Each call builds a new widget tree in the layout SetClone searches. The text label sits directly
// under the row, next to a container that holds the state box (whose first child widget is the
// state label) and the round button.
QWidget* TAndroidPermissionForm::CloneExampleRow(QWidget* parent) const
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("OptionRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    // The selector names both OptionRow and ExampleRect because the template copy is renamed
    // ExampleRect after it is built and must keep the same look.
    row->setStyleSheet(QStringLiteral("#OptionRow,#ExampleRect{background:#A6CFE4;border:2px dashed %1;"
                                      "border-radius:10px;}")
                           .arg(Theme::Css(Theme::Outline)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 10, 10);
    auto* text = new QLabel(QStringLiteral("Gran this permission to allow Quillmere to manage secure lock."), row);
    text->setObjectName(QStringLiteral("ExampleLabel"));
    text->setWordWrap(true);
    text->setFont(Theme::DesignFont(13));
    text->setStyleSheet(QStringLiteral("color:%1;background:transparent;border:none;").arg(Theme::Css(Theme::Ink)));
    line->addWidget(text, 1);
    auto* box = new QWidget(row);
    box->setObjectName(QStringLiteral("ExampleLayout"));
    box->setStyleSheet(QStringLiteral("background:transparent;border:none;"));
    auto* boxLine = new QHBoxLayout(box);
    boxLine->setContentsMargins(0, 0, 0, 0);
    auto* check = new QWidget(box);
    check->setObjectName(QStringLiteral("ExampleRectCheck"));
    auto* checkLine = new QHBoxLayout(check);
    checkLine->setContentsMargins(4, 0, 4, 0);
    // "OFF" is only the starting text. SetChecked replaces it as soon as an item binds the row.
    auto* state = new QLabel(QStringLiteral("OFF"), check);
    state->setObjectName(QStringLiteral("ExampleLabelCheck"));
    state->setFont(Theme::DesignFont(14, true));
    state->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(kStateColour)));
    checkLine->addWidget(state);
    boxLine->addWidget(check);
    auto* button = new TRoundButton(box, Qt::white, Theme::Outline);
    button->setObjectName(QStringLiteral("ExampleRectBtn"));
    button->setFixedSize(40, 40);
    button->AddPicture(QStringLiteral("ExampleRectImage"), QStringLiteral("menu-settings.svg"), 34);
    boxLine->addWidget(button);
    line->addWidget(box);
    return row;
}

TOptionItem* TAndroidPermissionForm::AddOption(const QString& name, const QString& text, std::function<bool()> check,
                                               std::function<void()> click)
{
    // The order matters. The text and the click handler are stored first, SetClone then finds the
    // parts and applies them, and SetOnCheck runs last so the state label shows the real state at
    // once.
    auto item = std::make_unique<TOptionItem>(name);
    QWidget* row = CloneExampleRow(FExampleRect->parentWidget());
    FList->insertWidget(FList->count() - 1, row);
    item->SetText(text);
    item->SetOnClick(std::move(click));
    item->SetClone(row);
    item->SetOnCheck(std::move(check));
    FOptionItems.push_back(std::move(item));
    // The returned pointer stays valid as the vector grows, because the vector holds unique_ptrs
    // and the items themselves never move.
    return FOptionItems.back().get();
}

void TAndroidPermissionForm::Check(const QString& name)
{
    // An empty name matches nothing and returns at once.
    if (name.isEmpty())
        return;
    // Names need not be unique. Only the first item with the name is checked again.
    for (const auto& item : FOptionItems)
        if (item->Name() == name) {
            item->Check();
            return;
        }
}

void TAndroidPermissionForm::OnResume()
{
    // A permission name stored in FNeedCheckThisPermission is checked once on resume and then
    // cleared, so later resumes check nothing until the name is set again.
    Check(FNeedCheckThisPermission);
    FNeedCheckThisPermission.clear();
}

void TAndroidPermissionForm::SettingsImageClick()
{
    FSettingsNeed = true;
    done(mrOk);
}

} // namespace qm
