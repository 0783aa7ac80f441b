// The face editor's colour effects and its eye detection.
// - preChange (building an effect's tables) and change (one slider step) of
//   every effect on pictures of 240 x 240 and 2000 x 2000, beside what the
//   same picture costs in a plain QImage::copy, in OpenCV's cv::LUT (one
//   table look-up per channel, the baseline of the stepped effects) and in
//   cv::Laplacian (a neighbourhood sum, the baseline of sharpness).
// - Choosing an effect as the editor does it: a new engine on the picture
//   and preChange.
// - Eye detection on a drawn portrait and, when the fixture has been taken
//   out (scripts/fixtures.sh), on astronaut.png, beside OpenCV's cascades
//   run plainly on the same picture (grey, equalised, the face cascade,
//   the eye cascade in the upper part of the first face).
// Peak memory is the process's resident high-water mark. Medians of several
// runs, interleaved; the ratios are printed at the end.
//
//   bench_picture_effects [benchmark flags]
#include "OffscreenMain.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "pictures/detect/EyeDetector.h"
#include "pictures/detect/OpenCvEyeDetector.h"
#include "pictures/effects/QMEffects.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <cstdio>
#include <string>
#include <sys/resource.h>

using namespace qm;

namespace {

double PeakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A photograph-like picture: a drawn portrait stretched to side x side.
const QImage& Picture(int side)
{
    static QImage small, large;
    QImage& slot = side <= 240 ? small : large;
    if (slot.isNull())
        slot = TDecoyGenerator(3)
                   .Generate(2)
                   .Image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32);
    return slot;
}

cv::Mat View(QImage& img) { return cv::Mat(img.height(), img.width(), CV_8UC4, img.bits(), size_t(img.bytesPerLine())); }

void Finish(benchmark::State& state)
{
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * state.range(0));
}

// --- baselines

void BM_QImageCopy(benchmark::State& state)
{
    const QImage& src = Picture(int(state.range(0)));
    for (auto _ : state) {
        QImage copy = src.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
    Finish(state);
}

void BM_CvLUT(benchmark::State& state)
{
    QImage src = Picture(int(state.range(0))).copy();
    QImage dst = src.copy();
    cv::Mat lut(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b>(0, i) = cv::Vec4b(uchar(255 - i), uchar(i / 2), uchar(i), 255);
    cv::Mat in = View(src), out = View(dst);
    for (auto _ : state) {
        cv::LUT(in, lut, out);
        benchmark::DoNotOptimize(out.data);
    }
    Finish(state);
}

void BM_CvLaplacian(benchmark::State& state)
{
    QImage src = Picture(int(state.range(0))).copy();
    cv::Mat in = View(src), out;
    for (auto _ : state) {
        cv::Laplacian(in, out, CV_16S, 3);
        benchmark::DoNotOptimize(out.data);
    }
    Finish(state);
}

// --- the engine

void BM_PreChange(benchmark::State& state, TQMEffectsType effect)
{
    const QImage& src = Picture(int(state.range(0)));
    TQMEffects engine(src);
    for (auto _ : state)
        engine.preChange(effect);
    Finish(state);
}

// One slider step: alternating values, so every step paints.
void BM_Change(benchmark::State& state, TQMEffectsType effect)
{
    QImage img = Picture(int(state.range(0))).copy();
    TQMEffects engine(img);
    engine.preChange(effect);
    int i = 0;
    for (auto _ : state) {
        const double v = (++i % 2) ? 0.4 : -0.4;
        if (effect == HUE)
            engine.change(effect, img, v, -v, v / 2);
        else if (effect == QMINTENSIFY)
            engine.change(effect, img);
        else
            engine.change(effect, img, v);
        benchmark::DoNotOptimize(img.constBits());
    }
    Finish(state);
}

// Choosing an effect: a new engine on the picture, then its tables.
void BM_ChooseEffect(benchmark::State& state, TQMEffectsType effect)
{
    const QImage& src = Picture(int(state.range(0)));
    for (auto _ : state) {
        TQMEffects engine(src);
        engine.preChange(effect);
        benchmark::DoNotOptimize(&engine);
    }
    Finish(state);
}

// --- eye detection

void BM_DetectEyesPortrait(benchmark::State& state)
{
    const QImage portrait = TDecoyGenerator(1).Generate(0).Image;
    TOpenCvEyeDetector detector;
    detector.DetectEyes(portrait); // the cascades are read once per run
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.DetectEyes(portrait).EyeCount);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

// The baseline of detection: the same cascades, run plainly.
struct TPlainCascades {
    cv::CascadeClassifier Face, Eye;
    TPlainCascades()
    {
        const QString folder = EyeDetectorSettings::CascadeFolder();
        Face.load(QFile::encodeName(folder + QStringLiteral("/haarcascade_frontalface_default.xml")).toStdString());
        Eye.load(QFile::encodeName(folder + QStringLiteral("/haarcascade_eye.xml")).toStdString());
    }
    int Detect(const QImage& picture)
    {
        const QImage src = picture.convertToFormat(QImage::Format_ARGB32);
        const cv::Mat view(src.height(), src.width(), CV_8UC4, const_cast<uchar*>(src.constBits()),
                           size_t(src.bytesPerLine()));
        cv::Mat grey, equalised;
        cv::cvtColor(view, grey, cv::COLOR_BGRA2GRAY);
        if (std::max(grey.cols, grey.rows) > 1024) {
            const double k = 1024.0 / std::max(grey.cols, grey.rows);
            cv::resize(grey, grey, cv::Size(), k, k, cv::INTER_AREA);
        }
        cv::equalizeHist(grey, equalised);
        std::vector<cv::Rect> faces, eyes;
        Face.detectMultiScale(equalised, faces, 1.1, 3);
        if (faces.empty())
            return 0;
        const cv::Rect band(faces[0].x, faces[0].y, faces[0].width, std::max(1, faces[0].height * 6 / 10));
        Eye.detectMultiScale(equalised(band), eyes, 1.1, 3);
        return int(eyes.size());
    }
};

void BM_PlainCascades(benchmark::State& state, bool astronaut)
{
    QImage picture = TDecoyGenerator(1).Generate(0).Image;
    if (astronaut) {
        const QImage file(QCoreApplication::applicationDirPath() + QStringLiteral("/../fixtures/astronaut.png"));
        if (file.isNull()) {
            state.SkipWithError("astronaut.png missing: run scripts/fixtures.sh <build-dir>");
            return;
        }
        picture = file.scaled(int(state.range(0)), int(state.range(0)));
    }
    TPlainCascades cascades;
    if (cascades.Face.empty()) {
        state.SkipWithError("no face cascade");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(cascades.Detect(picture));
}
void BM_PlainCascadesPortrait(benchmark::State& state) { BM_PlainCascades(state, false); }
void BM_PlainCascadesAstronaut(benchmark::State& state) { BM_PlainCascades(state, true); }

void BM_DetectEyesAstronaut(benchmark::State& state)
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../fixtures/astronaut.png");
    const QImage astronaut(path);
    if (astronaut.isNull()) {
        state.SkipWithError("astronaut.png missing: run scripts/fixtures.sh <build-dir>");
        return;
    }
    const QImage large = astronaut.scaled(int(state.range(0)), int(state.range(0)));
    TOpenCvEyeDetector detector;
    detector.DetectEyes(large);
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.DetectEyes(large).EyeCount);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

} // namespace

#define QM_REPEATED ->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true)
#define QM_EFFECT_BENCH(kind, effect)                                                                          \
    BENCHMARK_CAPTURE(kind, effect, effect)->Arg(240)->Arg(2000)->Unit(benchmark::kMillisecond) QM_REPEATED

BENCHMARK(BM_QImageCopy)->Arg(240)->Arg(2000)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_CvLUT)->Arg(240)->Arg(2000)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_CvLaplacian)->Arg(240)->Arg(2000)->Unit(benchmark::kMillisecond) QM_REPEATED;
QM_EFFECT_BENCH(BM_Change, BRIGHTNESS);
QM_EFFECT_BENCH(BM_Change, SATURATION);
QM_EFFECT_BENCH(BM_Change, WARMTH);
QM_EFFECT_BENCH(BM_Change, CONTRAST);
QM_EFFECT_BENCH(BM_Change, SHARPNESS);
QM_EFFECT_BENCH(BM_Change, HUE);
QM_EFFECT_BENCH(BM_Change, QMINTENSIFY);
QM_EFFECT_BENCH(BM_PreChange, BRIGHTNESS);
QM_EFFECT_BENCH(BM_PreChange, SATURATION);
QM_EFFECT_BENCH(BM_PreChange, WARMTH);
QM_EFFECT_BENCH(BM_PreChange, CONTRAST);
QM_EFFECT_BENCH(BM_PreChange, SHARPNESS);
QM_EFFECT_BENCH(BM_PreChange, HUE);
QM_EFFECT_BENCH(BM_ChooseEffect, BRIGHTNESS);
QM_EFFECT_BENCH(BM_ChooseEffect, SATURATION);
QM_EFFECT_BENCH(BM_ChooseEffect, SHARPNESS);
QM_EFFECT_BENCH(BM_ChooseEffect, HUE);
BENCHMARK(BM_DetectEyesPortrait)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_PlainCascadesPortrait)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_DetectEyesAstronaut)->Arg(512)->Arg(2000)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_PlainCascadesAstronaut)->Arg(512)->Arg(2000)->Unit(benchmark::kMillisecond) QM_REPEATED;

int main(int argc, char** argv)
{
    return bench::RunOffscreen<QGuiApplication>(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nPicture effects and eye detection beside their baselines (same run):\n");
        for (const char* side : {"240", "2000"}) {
            const std::string s = side;
            // the stepped effects are one table look-up per channel; sharpness a neighbourhood sum
            for (const char* effect : {"BRIGHTNESS", "SATURATION", "WARMTH", "CONTRAST", "HUE", "QMINTENSIFY"})
                r.PrintRatio(("slider step " + std::string(effect) + " " + s).c_str(),
                             ("BM_Change/" + std::string(effect) + "/" + s).c_str(), ("BM_CvLUT/" + s).c_str(),
                             "beside cv::LUT");
            r.PrintRatio(("slider step SHARPNESS " + s).c_str(), ("BM_Change/SHARPNESS/" + s).c_str(),
                         ("BM_CvLaplacian/" + s).c_str(), "beside cv::Laplacian");
            for (const char* effect : {"BRIGHTNESS", "SATURATION", "SHARPNESS", "HUE"})
                r.PrintRatio(("choosing " + std::string(effect) + " " + s).c_str(),
                             ("BM_ChooseEffect/" + std::string(effect) + "/" + s).c_str(),
                             ("BM_QImageCopy/" + s).c_str(), "beside a copy");
        }
        r.PrintRatio("eyes of a drawn portrait", "BM_DetectEyesPortrait", "BM_PlainCascadesPortrait",
                     "beside plain cascades");
        r.PrintRatio("eyes of astronaut.png 512", "BM_DetectEyesAstronaut/512", "BM_PlainCascadesAstronaut/512",
                     "beside plain cascades");
        r.PrintRatio("eyes of astronaut.png 2000", "BM_DetectEyesAstronaut/2000", "BM_PlainCascadesAstronaut/2000",
                     "beside plain cascades");
    });
}
