#pragma once
#include "challenge/settings/IqueModePicker.h"
#include "core/ui/BaseForm.h"

#include <array>

namespace qm {

class TModeTileButton;

// The picker of a destination's own challenge mode: four tiles (None, 3x3,
// 4x4, 4x6). The caller presets the mode with SetMode, shows the window and
// on result 1 takes GetMode(); 2 means cancelled. Stores nothing.
class TIqueModeForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TIqueModeForm(QWidget* parent = nullptr);

    void SetMode(TIqueMode value);
    TIqueMode GetMode() const { return FPicker.GetMode(); }
    const TIqueModePicker& Picker() const { return FPicker; }
    TModeTileButton* Tile(int index) const { return FTiles[size_t(index)]; }
    // A click on a tile's box; turning the challenge off is asked first.
    void TileClick(int tile);

private:
    void Refresh();
    TIqueModePicker FPicker;
    std::array<TModeTileButton*, 4> FTiles{};
};

} // namespace qm
