#pragma once
#include "core/ui/BaseForm.h"
#include "pictures/tags/TagEditorModel.h"

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;

namespace qm {

// The tag dialog ("Tag and Filter"): one list per category of the tag code
// and a free name. The faces window uses it to tag one face and as its tag
// and name filter. The caller sets Tag and AName, shows it modally and
// reads them back: result 1 keeps the edited values, 7 (Cancel) empties
// both.
class TTagEditorForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TTagEditorForm(QWidget* parent = nullptr);

    QString Tag() const { return FTag; }
    void SetTag(const QString& value);
    QString AName() const;
    void SetAName(const QString& value);

    TTagEditorModel& Model() { return FModel; }
    QComboBox* List(int category) const { return FLists[size_t(category)]; }
    QLabel* RowLabel(int category) const { return FLabels[size_t(category)]; }
    QLineEdit* SearchEdit() const { return FSearchEdit; }
    // Shows the choices of a tag (FormShow runs it with Tag).
    void Prepare(const QString& tag);
    void YesBtnClick();
    void NoBtnClick();

protected:
    void FormShow() override;

private:
    void ListChanged();
    TTagEditorModel FModel;
    QString FTag;
    std::array<QComboBox*, TTagEditorModel::Categories> FLists{};
    std::array<QLabel*, TTagEditorModel::Categories> FLabels{};
    QLineEdit* FSearchEdit = nullptr;
};

} // namespace qm
