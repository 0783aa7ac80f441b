/*
 * Tests TCompareImage, the picture signature behind duplicate finding. A picture is reduced to 32
 * x 32 and kept as 4096 floats, four channels per position, and two signatures are compared by a
 * weighted sum of differences. The helpers wrap a picture in a user face and build its signature.
 * Distance compares with a threshold high enough to get the full sum. Matches turns a slider value
 * into the threshold 100 - slider, as the form does. The tests pin the weights, exact distances,
 * the early stop, the reduction, empty and skipped signatures, FindDuplicate and the progress
 * reports.
 */
#include "CompareFixture.h"
#include "pictures/compare/CompareImage.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <numeric>

using namespace qm;
using qm::test::Uniform;

namespace {

QImage Halves(bool leftRight) // black then white, across or down
{
    // A 32 x 32 picture needs no scaling, so its halves stay exact in the signature.
    QImage image = Uniform(32, Qt::black);
    QPainter p(&image);
    p.fillRect(leftRight ? QRect(16, 0, 16, 32) : QRect(0, 16, 32, 16), Qt::white);
    return image;
}

TImageObjectPtr Face(const QImage& picture, int id = 1)
{
    auto face = std::make_shared<TImageObject>();
    face->SetID(id);
    face->SetAType(iotUser);
    face->SetImage(picture);
    return face;
}

std::unique_ptr<TCompareImage> Signature(const QImage& picture, int id = 1)
{
    return std::make_unique<TCompareImage>(Face(picture, id));
}

float Distance(const QImage& a, const QImage& b, float threshold = 1000.0f)
{
    return Signature(a)->Compare(Signature(b).get(), threshold);
}

bool Matches(const QImage& a, const QImage& b, int slider)
{
    const float threshold = float(100 - slider);
    // Equal to the threshold still counts as a match, as the slider cases below rely on.
    return Distance(a, b, threshold) <= threshold;
}

} // namespace

TEST(SignatureTest, WeightsGiveOneToTheAverageAndShrinkPerLevel)
{
    const TSingleArray& w = TCompareImage::Weights();
    ASSERT_EQ(w.size(), 4096u);
    // Position (0,0) weighs 1. Each further ring of positions weighs 3/16 in total: the 3 new
    // positions of the 2 x 2 block at 1/16 each, then the 12 new positions of the 4 x 4 block at
    // 1/64, and so on to 768 at 1/4096. Five rings give 1 + 15/16 = 1.9375. Only the first 1024
    // entries, one per position, are used.
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0.0), 1.9375);
    EXPECT_TRUE(std::all_of(w.begin() + 1024, w.end(), [](float v) { return v == 0.0f; }));
    struct Case { int row, col; float weight; };
    // A position's weight follows the larger of its row and column: 7 falls in 4 to 7, giving
    // 1/256, and 15 falls in 8 to 15, giving 1/1024.
    const Case cases[] = {{0, 0, 1.0f},           {0, 1, 1 / 16.0f},   {1, 0, 1 / 16.0f},  {1, 1, 1 / 16.0f},
                          {2, 3, 1 / 64.0f},      {0, 3, 1 / 64.0f},   {7, 4, 1 / 256.0f}, {15, 0, 1 / 1024.0f},
                          {31, 31, 1 / 4096.0f},  {0, 16, 1 / 4096.0f}, {16, 15, 1 / 4096.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(w[size_t(c.row * 32 + c.col)], c.weight) << c.row << "," << c.col;
    // every position has exactly one weight, and no position is left 0
    EXPECT_TRUE(std::all_of(w.begin(), w.begin() + 1024, [](float v) { return v > 0.0f; }));
}

TEST(SignatureTest, ExactDistancesOfPlainPictures)
{
    QImage stripes = Uniform(32, Qt::black); // white odd columns
    for (int x = 1; x < 32; x += 2)
        for (int y = 0; y < 32; ++y)
            stripes.setPixel(x, y, qRgb(255, 255, 255));
    QImage onePixel = Uniform(32, QColor(100, 100, 100));
    onePixel.setPixel(13, 22, qRgb(100, 228, 100));
    struct Case { const char* name; QImage a, b; float distance; };
    // Averages sit at position 0 with weight 1: 60 against 64 differs by 4 in each of three colour
    // channels, giving 12. Halves against grey 128 add 3 x 0.5 at the average plus 3 x 127.5 / 16
    // at one level-one position, 25.40625. Left/right against top/bottom halves have equal
    // averages and differ at two level-one positions, 2 x 3 x 127.5 / 16 = 47.8125. For the single
    // pixel, the average alone moves by 128 / 1024 = 0.125 of the 0.2421875.
    const Case cases[] = {
        {"uniform 4,4,4 apart", Uniform(32, QColor(60, 60, 60)), Uniform(32, QColor(64, 64, 64)), 12.0f},
        {"identical", Halves(true), Halves(true), 0.0f},
        {"left/right halves against grey 128", Halves(true), Uniform(32, QColor(128, 128, 128)), 25.40625f},
        {"left/right against top/bottom halves", Halves(true), Halves(false), 47.8125f},
        {"one pixel 128 apart in one channel", onePixel, Uniform(32, QColor(100, 100, 100)), 0.2421875f},
        // every level transforms all 32 rows and columns; a transform of the
        // corner alone would give 406.40625
        {"one-pixel stripes against black", stripes, Uniform(32, Qt::black), 383.994140625f},
    };
    for (const Case& c : cases) {
        // Each case is also run in reverse, so the distance must not depend on which signature
        // does the comparing.
        EXPECT_EQ(Distance(c.a, c.b), c.distance) << c.name;
        EXPECT_EQ(Distance(c.b, c.a), c.distance) << c.name << " (reversed)";
    }
}

TEST(SignatureTest, SliderDecidesTheMatch)
{
    const QImage grey60 = Uniform(32, QColor(60, 60, 60)), grey64 = Uniform(32, QColor(64, 64, 64));
    const QImage halves = Halves(true), grey128 = Uniform(32, QColor(128, 128, 128));
    struct Case { const QImage *a, *b; int slider; bool match; };
    // Grey 60 against 64 is 12 apart: slider 88 gives threshold 12 and a match, while 89 gives 11
    // and none. Halves against grey 128 are 25.40625 apart: slider 74 gives 26 and a match, while
    // 75 gives 25 and none.
    const Case cases[] = {{&grey60, &grey64, 70, true},  {&grey60, &grey64, 88, true},  {&grey60, &grey64, 89, false},
                          {&grey60, &grey64, 90, false}, {&halves, &grey128, 74, true}, {&halves, &grey128, 75, false},
                          {&halves, &halves, 90, true}};
    for (const Case& c : cases)
        EXPECT_EQ(Matches(*c.a, *c.b, c.slider), c.match) << "slider " << c.slider;
}

TEST(SignatureTest, DistanceStopsOnceOverTheThreshold)
{
    auto a = Signature(Uniform(32, Qt::black)), b = Signature(Halves(true));
    // the first position alone adds 3 x 127.5 = 382.5
    EXPECT_EQ(a->Compare(b.get(), 10.0f), 382.5f);
    // The partial sum returned is already above the threshold, which is all a caller needs to
    // reject the pair.
    EXPECT_GT(a->Compare(b.get(), 10.0f), 10.0f);
    // under a high threshold the whole sum: 382.5 + 3 x 127.5 / 16
    EXPECT_EQ(a->Compare(b.get(), 1000.0f), 406.40625f);
}

TEST(SignatureTest, ReductionKeepsProportionsCentredOnTransparency)
{
    QImage wide(64, 32, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // 64 x 32 scaled by 32 / 64 becomes 32 x 16, centred with (32 - 16) / 2 = 8 transparent rows
    // above and below, so rows 8 to 23 hold the picture.
    const QImage reduced = TCompareImage::Reduce(wide);
    ASSERT_EQ(reduced.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(reduced.pixel(16, 0)), 0);   // margin above
    EXPECT_EQ(qAlpha(reduced.pixel(16, 7)), 0);
    EXPECT_EQ(reduced.pixel(16, 8), qRgb(255, 0, 0)); // the picture, 32 x 16
    EXPECT_EQ(reduced.pixel(0, 23), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(reduced.pixel(16, 24)), 0);  // margin below
    // a large uniform picture gives the signature of the small one
    EXPECT_EQ(Distance(Uniform(240, QColor(10, 200, 30)), Uniform(32, QColor(10, 200, 30))), 0.0f);
    // the signature's layout: blue, green, red, alpha of each position
    auto s = Signature(Uniform(32, QColor(30, 20, 10)));
    // 32 x 32 positions times four channels gives 4096 values.
    ASSERT_EQ(s->Data().size(), 4096u);
    EXPECT_EQ(s->Data()[0], 10.0f);
    EXPECT_EQ(s->Data()[1], 20.0f);
    EXPECT_EQ(s->Data()[2], 30.0f);
    EXPECT_EQ(s->Data()[3], 255.0f);
    EXPECT_EQ(s->Size(), 32);
    EXPECT_EQ(s->ColorCount(), 4);
}

TEST(SignatureTest, ReductionAveragesTheAreaEachPixelCovers)
{
    // 240 to 32 is 7.5 source pixels per pixel: halves stay sharp halves
    QImage halves = Uniform(240, Qt::black);
    QPainter(&halves).fillRect(QRect(120, 0, 120, 240), Qt::white);
    QImage reduced = TCompareImage::Reduce(halves);
    // Each reduced column covers 7.5 source columns: column 15 covers 112.5 to 120, all black, and
    // column 16 covers 120 to 127.5, all white.
    EXPECT_EQ(reduced.pixel(15, 9), qRgb(0, 0, 0));
    EXPECT_EQ(reduced.pixel(16, 9), qRgb(255, 255, 255));
    EXPECT_EQ(Distance(halves, Halves(true)), 0.0f);

    // a fine checkerboard becomes even grey
    QImage checker(75, 75, QImage::Format_RGB32);
    // 75 to 32 is about 2.34 source pixels per side. Each reduced pixel averages a near-even mix
    // of black and white, hence 128 within 4.
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 75; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    reduced = TCompareImage::Reduce(checker);
    for (const QPoint p : {QPoint(3, 3), QPoint(17, 22), QPoint(30, 1)})
        EXPECT_NEAR(qGreen(reduced.pixel(p)), 128, 4) << p.x() << "," << p.y();

    // half-transparent pixels count premultiplied, whatever the format
    QImage straight(64, 64, QImage::Format_ARGB32);
    straight.fill(qRgba(200, 100, 50, 128));
    QImage premultiplied = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage a = TCompareImage::Reduce(straight), b = TCompareImage::Reduce(premultiplied);
    // Straight and premultiplied copies of the same picture must reduce to the same pixels and
    // keep alpha 128, so the distance between them is 0.
    EXPECT_EQ(a.pixel(7, 7), b.pixel(7, 7));
    EXPECT_EQ(qAlpha(a.pixel(7, 7)), 128);
    EXPECT_EQ(Distance(straight, premultiplied), 0.0f);

    // a small picture is enlarged to fill its side
    reduced = TCompareImage::Reduce(Uniform(8, Qt::blue));
    // 8 to 32 is a fourfold enlargement, so both corners keep the picture's blue.
    EXPECT_EQ(reduced.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(reduced.pixel(31, 31), qRgb(0, 0, 255));
}

TEST(SignatureTest, EmptyOrSkippedSignaturesNeverMatch)
{
    auto empty = Signature(QImage());
    EXPECT_TRUE(empty->Data().empty());
    auto none = std::make_unique<TCompareImage>(nullptr);
    EXPECT_TRUE(none->Data().empty());
    EXPECT_EQ(none->ImageObject(), nullptr);
    auto a = Signature(Uniform(32, Qt::gray)), b = Signature(Uniform(32, Qt::gray));
    // Against an empty, null or skipped signature, Compare gives the threshold plus one, 20 to 21,
    // which Matches-style checks always reject. An empty signature as the caller gives the same
    // result.
    EXPECT_EQ(a->Compare(empty.get(), 20.0f), 21.0f);
    EXPECT_EQ(empty->Compare(a.get(), 20.0f), 21.0f);
    EXPECT_EQ(a->Compare(nullptr, 20.0f), 21.0f);
    b->SetSkip(true);
    EXPECT_EQ(a->Compare(b.get(), 20.0f), 21.0f);
}

TEST(SignatureTest, FindDuplicateGivesTheFirstLaterMatch)
{
    TCompareImageArray array;
    for (int i = 0; i < 8; ++i)
        array.push_back(Signature(i == 5 || i == 7 ? Halves(true) : test::Distinct(i + 1), i));
    // Entries 0, 5 and 7 share a picture and every other index gets its own Distinct picture. The
    // argument after the threshold is the index the search starts from.
    array[0] = Signature(Halves(true), 0);
    EXPECT_EQ(array[0]->FindDuplicate(array, 20.0f, 1), 5);
    EXPECT_EQ(array[0]->FindDuplicate(array, 20.0f, 6), 7);
    EXPECT_EQ(array[0]->FindDuplicate(array, 20.0f, 0), 0); // from its own place it finds itself
    EXPECT_EQ(array[1]->FindDuplicate(array, 20.0f, 2), -1);
    EXPECT_EQ(array[0]->FindDuplicate(array, 20.0f, 8), -1);  // beyond the array
    // A negative start finds index 0 here, the same as a start of 0.
    EXPECT_EQ(array[0]->FindDuplicate(array, 20.0f, -3), 0);
    array[5]->SetSkip(true);
    EXPECT_EQ(array[0]->FindDuplicate(array, 20.0f, 1), 7); // a deleted face never matches
    array[0]->SetSkip(true);
    EXPECT_EQ(array[0]->FindDuplicate(array, 20.0f, 1), -1); // nor searches
}

TEST(SignatureTest, ProgressOfTheSearches)
{
    TCompareImageArray array;
    for (int i = 0; i < 4; ++i)
        array.push_back(Signature(test::Distinct(i + 3), i));
    std::vector<std::pair<int, int>> calls;
    array[0]->OnChecked = [&calls](int position, int count) { calls.emplace_back(position, count); };

    // The search from 2 reports each position it checks with the array size, then a last report at
    // 4, the end.
    EXPECT_EQ(array[0]->FindDuplicate(array, 20.0f, 2), -1);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{2, 4}, {3, 4}, {4, 4}}));

    calls.clear();
    array[0]->Compare(array[1].get(), 20.0f);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));

    calls.clear();
    TSingleArray distances;
    // Comparing against the whole array gives one distance per entry, 0 for itself, and reports
    // positions 0 to 4 of 4. Once skipped, it only zeroes the distances and reports nothing.
    array[0]->Compare(array, distances, 1e6f);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    ASSERT_EQ(distances.size(), 4u);
    EXPECT_EQ(distances[0], 0.0f);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(distances[size_t(i)], array[0]->Compare(array[size_t(i)].get(), 1e6f)) << i;

    array[0]->SetSkip(true);
    calls.clear();
    array[0]->Compare(array, distances, 1e6f);
    EXPECT_EQ(distances, TSingleArray(4, 0.0f));
    EXPECT_TRUE(calls.empty());
}

TEST(SignatureTest, DistinctTestPicturesNeverMatch)
{
    // the pictures the flow tests use as "different faces"
    TCompareImageArray array;
    for (int i = 0; i < 64; ++i)
        array.push_back(Signature(test::Distinct(i * 37), i));
    // Starting each search at i + 1 covers every pair of the 64 pictures once, at threshold 30.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(array[size_t(i)]->FindDuplicate(array, 30.0f, i + 1), -1) << i;
}
