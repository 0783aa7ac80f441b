#pragma once
#include <QtGlobal>
#include <vector>

class QImage;

namespace qm {

// Effect codes of the picture editors.
enum TQMEffectsType : quint8 {
    BRIGHTNESS = 1,
    SATURATION = 2,
    WARMTH = 3, // no window offers it
    CONTRAST = 4,
    SHARPNESS = 5,
    HUE = 6,
    QMINTENSIFY = 7
};

// Adjusts the colours of one picture. The engine keeps the colours the
// picture had when it was built; for the effect chosen with preChange it
// computes the curves of all 101 slider steps at once, so that a slider move
// only repaints through table look-ups. Every repaint starts from the kept
// colours: effects do not accumulate within one engine (build a new engine
// on the adjusted picture to combine them). Every pixel written is opaque.
//
// The bitmap given to change must have the size of the one the engine was
// built on; another size is left untouched.
class TQMEffects {
public:
    explicit TQMEffects(const QImage& bmp);
    ~TQMEffects();
    TQMEffects(const TQMEffects&) = delete;
    TQMEffects& operator=(const TQMEffects&) = delete;

    // Frees the tables of the previous effect and builds those of effect.
    void preChange(TQMEffectsType effect);
    // Effects 1 to 5: value in -1..1 (stepped effects clamp it to the 101
    // steps; sharpness uses it directly, clamped to -1..1).
    void change(TQMEffectsType effect, QImage& bmp, double value);
    // Effect 6: one value per channel.
    void change(TQMEffectsType effect, QImage& bmp, double valueR, double valueG, double valueB);
    // Effect 7: intensify the kept colours once (needs no preChange).
    void change(TQMEffectsType effect, QImage& bmp);

    int Accuracy() const { return Faccuracy; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The step a value selects: Round(value x A + A), held to 0..2A.
    int StepOf(double value) const;
    // The parameter of step s of an effect of sensitivity S, by repeated
    // addition as the tables use it.
    static std::vector<double> StepParameters(double sensitivity, int accuracy);
    // The grey value of a colour.
    static quint8 Grey(int red, int green, int blue);

private:
    void FreeEffectTables();
    void createColorMap(const QImage& bmp);
    void createBrightnessMap();
    void createSaturationMap1();
    void createSaturationMap2();
    void createWarmthMap();
    void createContrastMap();
    void createSharpenMap();
    void createHueMap();
    void changeBrightness(QImage& bmp, double value);
    void changeSaturation(QImage& bmp, double value);
    void changeWarmth(QImage& bmp, double value);
    void changeContrast(QImage& bmp, double value);
    void changeSharpness(QImage& bmp, double value);
    void changeHue(QImage& bmp, double valueR, double valueG, double valueB);
    void Intensify(QImage& bmp);
    // True when bmp can take a repaint: the kept size, 32 bits a pixel.
    bool PrepareTarget(QImage& bmp) const;
    // Paints every pixel through one step of a [256][steps] curve.
    void PaintThroughCurve(QImage& bmp, const std::vector<quint8>& curve, int stepR, int stepG, int stepB) const;

    int FWidth = 0;
    int FHeight = 0;
    int Faccuracy = 50;
    // Tables, each flat. The per-pixel ones run row by row: index (y * width
    // + x) (times 3 for the channel maps, red, green, blue).
    std::vector<qint16> mapSharpen;      // [pixel][3] neighbourhood difference
    std::vector<quint8> mapHue;          // [256][2A+1]
    std::vector<quint8> mapContrast;     // [256][2A+1]
    std::vector<quint8> mapBrightness;   // [256][2A+1]
    std::vector<quint8> mapSaturation2;  // [pixel] grey value
    std::vector<quint8> mapWarmth;       // [256][2A+1][2]
    std::vector<quint8> mapSaturation1;  // [256][2A+1][256], [channel][step][grey]
    std::vector<quint8> mapColor;        // [pixel][3] the kept colours
};

} // namespace qm
