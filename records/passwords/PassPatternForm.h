#pragma once
#include "core/ui/BaseForm.h"

#include <array>

class QLabel;

namespace qm {

class TChoiceButton;
class TRoundButton;

// The pattern picker: five rows, one per fixed pattern A to E, each with its
// bold label and description. Created by its caller, optionally preset with
// SetPattern, shown modally and freed by the caller. Result 1: confirmed
// (the confirm button or the top-bar picture), Pattern() is the choice (0 =
// none); result 2: back (the back arrow or the cancel button). Stores
// nothing.
class TPassPatternForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TPassPatternForm(QWidget* parent = nullptr);

    // Marks pattern 1 .. 5 as chosen; any other value leaves none marked.
    void SetPattern(int value);
    int Pattern() const { return FPattern; }

    TChoiceButton* PatternButton(int pattern) const { return FButtons[size_t(pattern - 1)]; }
    QLabel* BoldLabel(int pattern) const;
    QLabel* DescriptionLabel(int pattern) const;
    TRoundButton* ActionRectangle() const { return FAction; }
    TRoundButton* UndoBtn() const { return FUndo; }

protected:
    void reject() override; // Escape and closing: back
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    int FPattern = 0;
    std::array<TChoiceButton*, 5> FButtons{};
    TRoundButton* FAction = nullptr;
    TRoundButton* FUndo = nullptr;
};

} // namespace qm
