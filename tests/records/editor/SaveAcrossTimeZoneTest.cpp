// Saves through the destination editor while the local time goes back
// between them (the program run again in a time zone 13 h 45 min to the
// west): every save still writes its sync part, stamped later than the one
// before.
#include "EditorFixture.h"
#include "core/DayNumber.h"

#include <ctime>

namespace qm::test {
namespace {

class SaveAcrossTimeZoneTest : public TEditorTest {
protected:
    void SetUp() override
    {
        TEditorTest::SetUp();
        FHadZone = qEnvironmentVariableIsSet("TZ");
        FZone = qgetenv("TZ");
    }
    void TearDown() override
    {
        SetZone(FHadZone ? FZone.constData() : nullptr);
        TEditorTest::TearDown();
    }
    static void SetZone(const char* zone)
    {
        if (zone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        tzset();
    }
    double ExportPoint() { return Db().QueryValue(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")).toDouble(); }
    // The destinations' names in every part written.
    QStringList PartNames()
    {
        QStringList names;
        for (const QString& file : SyncParts()) {
            TSqliteConnection part;
            part.Open(SyncFolder() + QLatin1Char('/') + file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
            names << Rows(part, QStringLiteral("SELECT NAME FROM RECORDS"));
        }
        return names;
    }

private:
    bool FHadZone = false;
    QByteArray FZone;
};

} // namespace

TEST_F(SaveAcrossTimeZoneTest, EverySaveAfterTheLocalTimeWentBackHasItsPart)
{
    MarkExported();
    SetZone("Pacific/Chatham");
    TRecordEditorForm* form = Edit(Sample);
    QLineEdit* name = form->Edit(QStringLiteral("NameEdit"));
    name->setText(QStringLiteral("Saved in the east"));
    form->CheckSavingScriptBeforeDoThis(false, {});
    ASSERT_EQ(SyncParts().size(), 1);
    const double sent = ExportPoint();
    const double sentLocally = LocalDayNumberOfStamp(sent);

    // The next start is 13 h 45 min (or 12 h 45 min) further west.
    SetZone("UTC");
    ASSERT_LT(NowAsDayNumber(), sentLocally - 12.5 / 24) << "the local time did not go back";
    // (saves within one second go into the same part, its row replaced)
    for (int save = 1; save <= 3; ++save) {
        SCOPED_TRACE(save);
        const QString saved = QStringLiteral("Saved in the west %1").arg(save);
        name->setText(saved);
        form->CheckSavingScriptBeforeDoThis(false, {});
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_GE(SyncParts().size(), 2);
        EXPECT_TRUE(PartNames().contains(saved)) << PartNames().join(QLatin1Char(',')).toStdString();
        EXPECT_GT(ExportPoint(), sent);
    }
    EXPECT_TRUE(PartNames().contains(QStringLiteral("Saved in the east")));
}

} // namespace qm::test
