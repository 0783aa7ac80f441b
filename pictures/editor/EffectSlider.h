#pragma once
#include <QColor>
#include <QSlider>

namespace qm {

// An effect slider of the face editor: -1 to 1 in steps of 0.02 (held as
// -50..50), with 13 ticks rising from its middle line, 20 px at both ends
// and 10 px between, in the outline colour or, in the hue mode, in the
// colour of its channel (tag 1 green, 2 red, 3 blue).
class TEffectSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int kSteps = 50;
    TEffectSlider(QWidget* parent, const QString& name, int tag);

    int Tag() const { return FTag; }
    double Value() const { return value() / double(kSteps); }
    void SetValue(double v);
    void SetHueMode(bool on);
    bool HueMode() const { return FHueMode; }
    QColor TickColor() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int FTag;
    bool FHueMode = false;
};

} // namespace qm
