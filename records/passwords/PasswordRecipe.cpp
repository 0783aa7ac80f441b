/*
 * Encodes, checks, decodes and stores the recipe text of the last password generation. ForButton
 * builds a recipe from the dialog's switches, Store writes it to OPTIONS, and Load reads it back
 * through Normalize. Settings and Generate turn a normalized recipe into generator calls, so
 * anything invalid acts as the default.
 */
#include "records/passwords/PasswordRecipe.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqlError.h"
#include "records/passwords/PasswordGenerator.h"
#include "records/passwords/PasswordRandom.h"

#include <array>

namespace qm::PasswordRecipe {
namespace {
constexpr std::array<int, 6> kRuleLengths{7, 8, 12, 15, 16, 24};
}

bool IsValid(const QString& recipe)
{
    if (recipe.size() == 1)
        return recipe.at(0) >= QLatin1Char('1') && recipe.at(0) <= QLatin1Char('5');
    // Only one or three characters pass: "3" and "657" are valid, while "6" and "670" (there is no
    // length code 7) are not.
    return recipe.size() == 3 && recipe.at(0) == QLatin1Char('6') && recipe.at(1) >= QLatin1Char('1') &&
           recipe.at(1) <= QLatin1Char('6') && recipe.at(2) >= QLatin1Char('0') && recipe.at(2) <= QLatin1Char('7');
}

QString Normalize(const QString& recipe) { return IsValid(recipe) ? recipe : QString::fromLatin1(kDefault); }

int LengthCode(int length)
{
    for (size_t i = 0; i < kRuleLengths.size(); ++i)
        if (kRuleLengths[i] == length)
            return int(i) + 1;
    return 0;
}

int LengthOfCode(int code) { return code >= 1 && code <= int(kRuleLengths.size()) ? kRuleLengths[size_t(code - 1)] : 0; }

QString ForButton(int buttonNumber, int length, bool mixedCase, bool digits, bool symbols)
{
    if (buttonNumber < 1 || buttonNumber > 6)
        return {};
    QString recipe = QString::number(buttonNumber);
    if (buttonNumber == 6) {
        if (const int code = LengthCode(length))
            recipe += QString::number(code);
        // The class digit sums 4, 2 and 1. Length 16 with letters and symbols gives "655", and a
        // length without a code, such as 10, gives "65".
        recipe += QString::number((mixedCase ? 4 : 0) + (digits ? 2 : 0) + (symbols ? 1 : 0));
    }
    return recipe;
}

int PatternButton(const QString& storedRecipe)
{
    if (storedRecipe.isEmpty() || storedRecipe.at(0) < QLatin1Char('1') || storedRecipe.at(0) > QLatin1Char('5'))
        return 0;
    // Only the first character counts, so "3x" gives 3 and "657" gives 0.
    return storedRecipe.at(0).unicode() - '0';
}

TRecipeSettings Settings(const QString& recipe)
{
    const QString r = Normalize(recipe);
    TRecipeSettings s;
    // Normalize leaves either one digit 1 .. 5 or three characters, so the indexes below are in
    // range.
    if (r.size() == 1) {
        s.Pattern = r.at(0).digitValue();
        return s;
    }
    const int classes = r.at(2).digitValue();
    s.Length = LengthOfCode(r.at(1).digitValue());
    s.MixedCase = (classes & 4) != 0;
    s.Digits = (classes & 2) != 0;
    s.Symbols = (classes & 1) != 0;
    return s;
}

QString Generate(const QString& recipe, QRandomGenerator& rng, QString* error)
{
    const TRecipeSettings s = Settings(recipe);
    if (s.Pattern != 0) {
        if (error)
            error->clear();
        return GeneratePasswordByPattern(s.Pattern, rng);
    }
    // Upper and lower are passed as off, so the pool holds only the digits, mixed letters and
    // symbols that the class digit chooses; class digit 0 is refused.
    return GeneratePasswordWithRules(s.Length, s.MixedCase, s.Digits, s.Symbols, false, false, rng, error);
}

QString Generate(const QString& recipe, QString* error) { return Generate(recipe, PasswordRandom(), error); }

QString Load(TSqliteConnection& db) { return Normalize(GetStrFromDB(db, QStringLiteral("LASTPASSPATTERN"), QStringLiteral("OPTIONS"))); }

QString Load() { return Normalize(GetStrFromDB(QStringLiteral("LASTPASSPATTERN"), QStringLiteral("OPTIONS"))); }

namespace {
// There is no WHERE clause, so every row of OPTIONS receives the recipe.
const QString kUpdate = QStringLiteral("UPDATE OPTIONS SET LASTPASSPATTERN = :LASTPASSPATTERN");

bool StoreOn(TSqliteConnection* db, const QString& recipe)
{
    try {
        const QVariantMap params{{QStringLiteral("LASTPASSPATTERN"), recipe}};
        const int failures = db ? ExecSQL(kUpdate, *db, params) : ExecSQL(kUpdate, params);
        // A nonzero result from ExecSQL counts as failure. Only TSqlError is caught and logged;
        // other exceptions pass through.
        return failures == 0;
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("SaveToDBLastPassPattern: ") + e.Message());
    }
    return false;
}
} // namespace

bool Store(TSqliteConnection& db, const QString& recipe) { return StoreOn(&db, recipe); }
bool Store(const QString& recipe) { return StoreOn(nullptr, recipe); }

} // namespace qm::PasswordRecipe
