/*
 * Builds the tag dialog's page: one combo box per model category and a free name field in one
 * column, closed by Save, Undo or the top bar's back arrow. The lists mirror FModel. A change in
 * any list copies every list's index into the model, builds the tag from it and shows that tag
 * again, so selections, row captions and FTag stay in step. FormShow shows the tag given by SetTag
 * each time the dialog appears, and Undo empties both the tag and the name.
 */
#include "pictures/tags/TagEditorForm.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm {
namespace {
// Indexed by category number, so the order must follow TTagEditorModel's categories, with one name
// for each of its Categories.
const char* const kListNames[] = {"EthnicityCB", "GenderCB", "AgeCB", "SelfieCB"};
const char* const kLabelNames[] = {"EthnicityLabel", "GenderLabel", "AgeLabel", "SelfieLabel"};

// One sheet for the whole page: %1 is the ink colour for text, %2 the card line colour for
// borders, shared by lists and the name field.
QString RowStyle()
{
    return QStringLiteral("QComboBox{background:white;color:%1;border:1px solid %2;border-radius:6px;padding-left:10px;}"
                          "QComboBox::drop-down{border:none;width:20px;}"
                          "QLineEdit{background:white;color:%1;border:1px solid %2;border-radius:6px;padding-left:10px;}")
        .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::CardLine));
}
} // namespace

TTagEditorForm::TTagEditorForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("TagEditorForm"))
{
    QWidget* page = BuildDesign(true);
    page->setStyleSheet(RowStyle());
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(26, 16, 26, 18);
    column->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("Tag and Filter"), page);
    heading->setObjectName(QStringLiteral("HeadingLabel"));
    heading->setFont(Theme::DesignFont(22, true));
    heading->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Ink)));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(4);
    auto* note = new QLabel(QStringLiteral("Describe a face, or choose which faces to show"), page);
    note->setFont(Theme::DesignFont(12));
    note->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Muted)));
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addSpacing(18);

    // Labels take the spare width (stretch 1) with at least 150 pixels, while every field is fixed
    // at 150 x 34, so all fields line up in one column.
    auto addRow = [&](QLabel* label, QWidget* field) {
        auto* row = new QHBoxLayout;
        label->setFont(Theme::DesignFont(14, true));
        label->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Ink)));
        label->setMinimumWidth(150);
        field->setFixedSize(150, 34);
        row->addWidget(label, 1);
        row->addWidget(field);
        column->addLayout(row);
        column->addSpacing(12);
    };
    for (int c = 0; c < TTagEditorModel::Categories; ++c) {
        auto* label = new QLabel(TTagEditorModel::CategoryName(c), page);
        label->setObjectName(QLatin1String(kLabelNames[c]));
        auto* list = new QComboBox(page);
        list->setObjectName(QLatin1String(kListNames[c]));
        list->setFont(Theme::DesignFont(13));
        list->addItems(TTagEditorModel::Entries(c));
        // Every index change goes to ListChanged, including those made by code; Prepare blocks
        // signals to keep its own changes out.
        connect(list, &QComboBox::currentIndexChanged, this, [this] { ListChanged(); });
        FLists[size_t(c)] = list;
        FLabels[size_t(c)] = label;
        addRow(label, list);
    }
    auto* nameLabel = new QLabel(QStringLiteral("Name"), page);
    nameLabel->setObjectName(QStringLiteral("NameCaption"));
    FSearchEdit = new QLineEdit(page);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    FSearchEdit->setPlaceholderText(QStringLiteral("Text"));
    FSearchEdit->setFont(Theme::DesignFont(13));
    FSearchEdit->setMaxLength(100);
    addRow(nameLabel, FSearchEdit);
    column->addStretch(1);

    const TDialogButtonRow buttons = TDialogButtonRow::Add(page, column, QStringLiteral("SaveBtn"));
    connect(buttons.Save, &QAbstractButton::clicked, this, [this] { YesBtnClick(); });
    connect(buttons.Undo, &QAbstractButton::clicked, this, [this] { NoBtnClick(); });
    // The back arrow saves like Save, so leaving by it keeps the edited tag and name.
    connect(TopBar()->NavLeft(), &TClickArea::Clicked, this, [this] { YesBtnClick(); });
    FinishCreate();
}

// "---" and "----" are stored as an empty tag, so an open filter is treated as no tag at all.
void TTagEditorForm::SetTag(const QString& value) { FTag = TTagEditorModel::Normalised(value); }

QString TTagEditorForm::AName() const { return FSearchEdit->text(); }
void TTagEditorForm::SetAName(const QString& value) { FSearchEdit->setText(value); }

void TTagEditorForm::FormShow()
{
    TBaseForm::FormShow();
    // Prepare returns at once for an empty tag, so the lists and model keep the positions they
    // already had.
    Prepare(FTag);
}

void TTagEditorForm::Prepare(const QString& tag)
{
    if (tag.isEmpty())
        return;
    FModel.Prepare(tag);
    for (int c = 0; c < TTagEditorModel::Categories; ++c) {
        // Without the blocker, each setCurrentIndex would call ListChanged, which would rebuild
        // the tag from lists only partly updated.
        const QSignalBlocker block(FLists[size_t(c)]);
        FLists[size_t(c)]->setCurrentIndex(FModel.Choice(c));
        FLabels[size_t(c)]->setText(FModel.Caption(c));
    }
}

void TTagEditorForm::ListChanged()
{
    // Every list is read, not just the one that changed, so the model always matches all rows.
    for (int c = 0; c < TTagEditorModel::Categories; ++c)
        FModel.SetChoice(c, FLists[size_t(c)]->currentIndex());
    const QString tag = FModel.Tag();
    // Shows the tag just built, so each row caption follows its new choice, for example "Age"
    // becoming "Age (Adult)".
    Prepare(tag);
    FTag = tag;
}

void TTagEditorForm::YesBtnClick() { done(mrOk); }

void TTagEditorForm::NoBtnClick()
{
    // Tag and name are emptied before the dialog closes, so the caller reads both back empty after
    // Cancel.
    FTag.clear();
    FSearchEdit->clear();
    done(mrNo);
}

} // namespace qm
