#pragma once
#include <QColor>
#include <QString>

class QRandomGenerator;

namespace qm {

// Everything that makes one drawn decoy face. PlanPortrait draws the values
// from a tag code and a random generator; DrawPortrait paints them.
struct TPortraitSpec {
    enum TBackground { bgFlat, bgGradient, bgVignette, bgWall, bgBokeh, bgOutdoor };
    enum TFaceShape { fsOval, fsRound, fsSquare, fsLong, fsHeart };
    enum THairStyle {
        hsBald, hsBuzz, hsShort, hsSidePart, hsCurlyShort, hsAfro, hsReceding,
        hsLong, hsBob, hsPonytail, hsBun, hsCurlyLong, hsWavy, hsPigtails
    };
    enum TFacialHair { fhNone, fhStubble, fhMoustache, fhBeard, fhGoatee };
    enum TNeckline { nlCrew, nlVNeck, nlCollar, nlHoodie };

    // Tag letters (see PictureTag.h).
    QChar Ethnicity = QLatin1Char('W');
    QChar Gender = QLatin1Char('M');
    QChar Age = QLatin1Char('E');
    bool Selfie = false;

    TBackground Background = bgFlat;
    QColor Background1, Background2;
    int BackgroundSeed = 0;

    QColor Skin;
    TFaceShape FaceShape = fsOval;
    double FaceWidth = 56;   // half width
    double FaceHeight = 72;  // half height
    double HeadX = 120, HeadY = 108;

    QColor Hair;
    THairStyle HairStyle = hsShort;
    bool PartLeft = true;
    QColor Eyes;          // iris colour
    double EyeSpacing = 0.42;
    double EyeSize = 1.0;
    double BrowThickness = 3.5;
    double BrowTilt = 0;
    double NoseWidth = 1.0;
    double MouthWidth = 26;
    double Smile = 4;
    bool OpenSmile = false;
    QColor Lips;
    TFacialHair FacialHair = fhNone;
    QColor Clothes;
    TNeckline Neckline = nlCrew;
    bool Glasses = false;
    QColor GlassesFrame;
    bool Earrings = false;
    bool Freckles = false;
    double Tilt = 0;   // degrees, selfies
    double Zoom = 1.0; // selfies come closer
};

// The values of one portrait for the tag code tag (four letters).
TPortraitSpec PlanPortrait(const QString& tag, QRandomGenerator& rng);

} // namespace qm
