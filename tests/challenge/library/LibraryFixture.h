/*
 * Base fixture for library tests. SetUp writes a library of LibraryPictures() pictures before the
 * data module opens, and TearDown frees the library manager before the module closes. Solid and
 * InsertUserImage make USERIMAGE rows of known content without going through TImageObject, and
 * Count reads one number back, so tests can check storage by SQL alone.
 */
#pragma once
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/ImageObject.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace qm::test {

// A running data module over a fresh user database and a small picture
// library in a temporary home.
class LibraryFixture : public TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(LibraryPictures());
        ASSERT_TRUE(DM.DataModuleCreate());
    }
    void TearDown() override
    {
        Model::FreeLibraryManager();
        DM.BeforeExit();
    }
    virtual int LibraryPictures() const { return 6; }

    static QImage Solid(const QColor& c)
    {
        // Filled with one colour, so any pixel read back shows whether the stored image is this
        // one.
        QImage img(240, 240, QImage::Format_RGB32);
        img.fill(c);
        return img;
    }
    // A USERIMAGE row written directly; returns its ID.
    int InsertUserImage(int imgType, double date, const QString& tag = {}, const QString& name = {}, bool used = false,
                        const QColor& color = Qt::gray)
    {
        // The bitmap is the PNG of a solid picture in the given colour; UNICKID is always 'X', and
        // USED is written as 1 or 0.
        DM.UserDB().Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, "
                                        "UNICKID) VALUES (:IMG, :T, :TAG, :D, :U, :N, 'X')"),
                         {{QStringLiteral("IMG"), PictureToPng(Solid(color))},
                          {QStringLiteral("T"), imgType},
                          {QStringLiteral("TAG"), tag},
                          {QStringLiteral("D"), date},
                          {QStringLiteral("U"), used ? 1 : 0},
                          {QStringLiteral("N"), name}});
        return int(DM.UserDB().LastInsertRowId());
    }
    int Count(const QString& sql) { return DM.UserDB().QueryValue(sql).toInt(); }

    // A member rather than a pointer, so the data module is constructed with the fixture, before
    // SetUp runs.
    TMainDM DM;
};

} // namespace qm::test
