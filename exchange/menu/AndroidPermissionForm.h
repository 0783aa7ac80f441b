#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QAbstractButton;
class QVBoxLayout;

namespace qm {

// One option row of the permission list: its key, its text and whether it
// is on, shown in a copy of the list's template row.
class TOptionItem {
public:
    explicit TOptionItem(const QString& name);
    ~TOptionItem();
    TOptionItem(const TOptionItem&) = delete;
    TOptionItem& operator=(const TOptionItem&) = delete;

    // Takes the row (freeing the one held before) and finds its parts: the
    // first label among its children is the text; inside each container
    // child, the first child whose own first child is a picture is the
    // button, the first whose own first child is a text label gives the
    // state label. Then shows the text, the state and binds the click.
    void SetClone(QWidget* row);
    void SetText(const QString& value);
    void SetOnClick(std::function<void()> handler);
    void SetOnCheck(std::function<bool()> func);
    bool Check();
    void SetChecked(bool value);
    void Click();

    QString Name() const { return FName; }
    QString Text() const { return FText; }
    bool Checked() const { return FChecked; }
    QWidget* Clone() const { return FClone; }
    QLabel* Label() const { return FLabel; }
    QLabel* LabelOnOff() const { return FLabelOnOff; }
    QAbstractButton* Button() const { return FButton; }

private:
    QString FName;
    QString FText;
    QWidget* FClone = nullptr;
    QLabel* FLabel = nullptr;
    QLabel* FLabelOnOff = nullptr;
    QAbstractButton* FButton = nullptr;
    std::function<void()> FClick;
    std::function<bool()> FCheck;
    bool FChecked = false;
};

// The permission list: an explanation above the option rows. Nothing in
// the desktop program adds rows, so it shows the explanation above an empty
// list. The action button, the back button, the top bar's picture and its
// back arrow close it with 1; the settings picture asks the main window for
// its start screen and closes with 1.
class TAndroidPermissionForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TAndroidPermissionForm(QWidget* parent = nullptr);
    ~TAndroidPermissionForm() override;

    // Adds an option row made from the template row.
    TOptionItem* AddOption(const QString& name, const QString& text, std::function<bool()> check,
                           std::function<void()> click = {});
    void Check(const QString& name);
    void OnResume() override;
    void SettingsImageClick();

    QString FNeedCheckThisPermission;
    const std::vector<std::unique_ptr<TOptionItem>>& OptionItems() const { return FOptionItems; }
    QWidget* ExampleRect() const { return FExampleRect; }
    QLabel* ModeLabel() const { return FModeLabel; }
    // Whether the settings picture asked for the start screen.
    bool SettingsNeed() const { return FSettingsNeed; }

    // A new row with the template's look and parts.
    QWidget* CloneExampleRow(QWidget* parent) const;

private:
    std::vector<std::unique_ptr<TOptionItem>> FOptionItems;
    QWidget* FExampleRect;
    QLabel* FModeLabel;
    QVBoxLayout* FList;
    bool FSettingsNeed = false;
};

} // namespace qm
