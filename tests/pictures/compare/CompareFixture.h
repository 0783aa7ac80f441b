#pragma once
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/ImageObject.h"
#include "challenge/library/LibraryManager.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/UiClock.h"
#include "pictures/compare/CompareModel.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace qm::test {

// A picture of one opaque colour.
inline QImage Uniform(int side, const QColor& color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Colour n of a grid with step between neighbouring values: two pictures of
// different n differ by at least step at the signature's first position, so
// they never match at a threshold under step (step 32: 512 colours apart at
// every slider value; step 11: 12,167 colours apart at slider 90).
inline QImage Distinct(int n, int step = 32, int side = 32)
{
    const int levels = 256 / step;
    const int r = (n % levels) * step, g = (n / levels % levels) * step, b = (n / levels / levels % levels) * step;
    return Uniform(side, QColor(r, g, b));
}

// Runs the event loop, waiting for events, until the condition holds: worker
// reports arrive as queued events, so a condition they change is seen
// without polling.
inline void WaitUntil(const std::function<bool()>& condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A running data module over a fresh user database in a temporary home, the
// manual UI clock, and error messages collected instead of shown.
class CompareFixture : public TTempHomeTest {
protected:
    void SetUp() override
    {
        SetUiClock(&Clock);
        SetErrorMessageSink([this](const QString& text) { Errors << text; });
        Home.WriteLibrary(4);
        ASSERT_TRUE(DM.DataModuleCreate());
    }
    void TearDown() override
    {
        Model::FreeLibraryManager();
        DM.BeforeExit();
        SetErrorMessageSink(nullptr);
        SetUiClock(nullptr);
    }

    // A stored face (IMGTYPE 0 Familiar, 1 LookALikes); returns its row ID.
    int AddFace(int imgType, const QImage& picture, const QString& name = {})
    {
        DM.UserDB().Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, "
                                        "UNICKID) VALUES (:IMG, :T, '', :D, 0, :N, 'X')"),
                         {{QStringLiteral("IMG"), PictureToPng(picture)},
                          {QStringLiteral("T"), imgType},
                          {QStringLiteral("N"), name},
                          {QStringLiteral("D"), 45000.0 + ++FDate}});
        return int(DM.UserDB().LastInsertRowId());
    }
    // Many faces in one transaction.
    void AddFaces(int count, int imgType, const std::function<QImage(int)>& picture)
    {
        TSqliteTransaction tx(DM.UserDB());
        for (int i = 0; i < count; ++i)
            AddFace(imgType, picture(i));
        tx.Commit();
    }
    TLibraryManager& Lib() { return Model::LibraryManager(); }
    // The preparation 1 ms after the start, up to its end.
    void Prepared(TCompareModel& model)
    {
        Clock.Advance(1);
        WaitUntil([&] { return model.State() != cmsPreparing; });
    }
    // The work button, up to the search's end.
    static void Searched(TCompareModel& model)
    {
        model.WorkButtonClick();
        WaitUntil([&] { return model.State() != cmsSearching; });
    }
    void LoadLists() { Lib().LoadPersonalAndCommunityFromDB(); }
    int Count(const QString& sql) { return DM.UserDB().QueryValue(sql).toInt(); }

    TManualUiClock Clock;
    TMainDM DM;
    QStringList Errors;

private:
    int FDate = 0;
};

} // namespace qm::test
