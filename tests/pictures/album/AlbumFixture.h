#pragma once
#include "PictureBytes.h"
#include "SqlRows.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/MainDM.h"
#include "core/files/DataFolders.h"

#include <QDir>
#include <gtest/gtest.h>

namespace qm::test {

// A running data module over a fresh user database, with helpers to put
// lock-screen picture rows in.
class AlbumFixture : public TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(4);
        ASSERT_TRUE(DM.DataModuleCreate());
        // The ladder's default picture is not part of these tests.
        DM.UserDB().Exec("DELETE FROM SPLASHIMAGES");
    }
    void TearDown() override { DM.BeforeExit(); }

    int AddRow(int typeUser, const QString& code, const QString& nameDate = {}, const QByteArray& img = SolidPng(40, 60),
               const QString& message = {})
    {
        DM.UserDB().Exec("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, LASTUPDATED) "
                         "VALUES (:IMG, :T, :C, :N, :M, :U, 43000.25)",
                         {{"IMG", img}, {"T", typeUser}, {"C", code}, {"N", nameDate}, {"M", message},
                          {"U", QString("U%1").arg(++FNext, 31, 10, QChar('0'))}});
        return int(DM.UserDB().LastInsertRowId());
    }
    QStringList Rows(const QString& sql) { return test::Rows(DM.UserDB(), sql); }
    int SyncParts() const
    {
        return int(QDir(AppPaths::DataSubFolder(DataFolders::SyncParts)).entryList({"*.s3db"}, QDir::Files).size());
    }

    TMainDM DM;
    int FNext = 0;
};

} // namespace qm::test
