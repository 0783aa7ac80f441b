#pragma once
#include "TempHome.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ScreenRoutines.h"
#include "records/passwords/PasscodeState.h"
#include "records/passwords/PasswordRandom.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace qm::test {

// How many characters of the text stand in the pool.
inline int CountIn(const QString& text, const QString& pool)
{
    int n = 0;
    for (QChar c : text)
        n += pool.contains(c) ? 1 : 0;
    return n;
}
inline int CountIn(const QString& text, const char* pool) { return CountIn(text, QString::fromLatin1(pool)); }

// A running data module over a fresh vault, a seeded password generator, a
// fixed wall clock for the password dialog (15 July 2025, 09:30) and a
// manual clock for the windows' timers; messages are collected.
class PasswordsFixture : public TTempHomeTest {
protected:
    void SetUp() override
    {
        SetErrorMessageSink([this](const QString& m) { Errors << m; });
        SetPlainMessageSink([this](const QString& m) { Errors << m; });
        Home.WriteLibrary();
        DM = std::make_unique<TMainDM>();
        ASSERT_TRUE(DM->DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
        SetUiClock(&Clock);
        SetPasswordRandom(&Rng);
        SetPasscodeClock([this] { return Now; });
    }
    void TearDown() override
    {
        SetPasscodeClock({});
        SetPasswordRandom(nullptr);
        SetUiClock(nullptr);
        DM.reset();
        SetPlainMessageSink({});
        SetErrorMessageSink({});
    }
    QString StoredRecipe()
    {
        return DM->UserDB().QueryValue(QStringLiteral("SELECT LASTPASSPATTERN FROM OPTIONS")).toString();
    }
    void SetStoredRecipe(const QString& recipe)
    {
        DM->UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET LASTPASSPATTERN = :R"), {{QStringLiteral("R"), recipe}});
    }

    std::unique_ptr<TMainDM> DM;
    TManualUiClock Clock;
    QRandomGenerator Rng{4711};
    QDateTime Now{QDate(2025, 7, 15), QTime(9, 30)};
    QStringList Errors;
};

} // namespace qm::test
