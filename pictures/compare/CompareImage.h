#pragma once
#include "challenge/library/ImageObject.h"

#include <QImage>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

using TSingleArray = std::vector<float>;

class TCompareImage;
using TCompareImageArray = std::vector<std::unique_ptr<TCompareImage>>;

// The signature of a face for finding duplicates and look-alikes: a
// two-dimensional Haar transform of a 32 x 32 reduction of the picture,
// compared by a weighted sum of absolute differences in which the coarse
// positions (the overall average and the first levels) weigh far more than
// the fine details.
//
// Layout: value number (row x 32 + column) x 4 + channel, with the channels
// 0 to 3 being blue, green, red and alpha of the premultiplied pixel.
//
// A signature is made once and then only read, so any number of threads may
// compare signatures at the same time. Making one reads only the bitmap it is
// given; the face is kept for the window and never touched here.
class TCompareImage {
public:
    static constexpr quint8 SignatureSide = 32;
    static constexpr quint8 ValuesPerPixel = 4;
    static constexpr int SignatureLength = SignatureSide * SignatureSide * ValuesPerPixel; // 4096

    // The signature of the face's bitmap as it is now (UI thread: reads the
    // face). No face gives an empty signature.
    explicit TCompareImage(TImageObjectPtr imageObject);
    // The signature of a bitmap taken from the face beforehand (any thread).
    TCompareImage(TImageObjectPtr imageObject, const QImage& bitmap);
    TCompareImage(const TCompareImage&) = delete;
    TCompareImage& operator=(const TCompareImage&) = delete;

    // A deleted face: it never matches and is not searched.
    bool Skip() const { return FSkip; }
    void SetSkip(bool value) { FSkip = value; }
    TImageObject* ImageObject() const { return FImageObject.get(); }
    const TImageObjectPtr& ImageObjectPtr() const { return FImageObject; }
    quint8 Size() const { return FSize; }
    quint8 ColorCount() const { return FColorCount; }
    const TSingleArray& Data() const { return FData; }

    // Optional progress of the searches below: (position, count).
    std::function<void(int position, int count)> OnChecked;

    // The 32 x 32 reduction: proportions kept, centred, the uncovered margin
    // transparent. A null bitmap gives a null picture.
    static QImage Reduce(const QImage& bitmap);
    // The signature of a bitmap; empty when the bitmap is null.
    static void BuildWavelet(const QImage& bitmap, TSingleArray& result);
    // The weight of every position, as long as a signature (the entries
    // past the first 1024 stay 0).
    static void BuildWeights(TSingleArray& result);
    // The weights, made once.
    static const TSingleArray& Weights();

    // The weighted distance to another signature, stopping as soon as it
    // exceeds threshold; threshold + 1 when either signature is empty, the
    // lengths differ or the other one is skipped. A match is a distance of
    // at most the threshold.
    float CompareWith(const TCompareImage* other, const TSingleArray& weights, float threshold) const;
    // The first position from startIndex on whose signature matches this
    // one, else -1 (also when this one is skipped or startIndex lies beyond
    // the array).
    int FindDuplicate(const TCompareImageArray& compareImages, float threshold, int startIndex) const;
    // One distance.
    float Compare(const TCompareImage* compareImage, float threshold) const;
    // The distances to every signature of the array (all 0 when this one is
    // skipped).
    void Compare(const TCompareImageArray& compareImages, TSingleArray& result, float threshold) const;

private:
    void Checked(int position, int count) const
    {
        if (OnChecked)
            OnChecked(position, count);
    }

    bool FSkip = false;
    TImageObjectPtr FImageObject;
    quint8 FSize = SignatureSide;
    quint8 FColorCount = ValuesPerPixel;
    TSingleArray FData;
};

} // namespace qm
