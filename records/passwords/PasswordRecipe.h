#pragma once
#include <QString>

class QRandomGenerator;

namespace qm {

class TSqliteConnection;

// The password recipe: a short text naming the generator settings used
// last, kept in OPTIONS.LASTPASSPATTERN.
//   "1" .. "5"   pattern A .. E
//   "6" L F      the rules generator: L = "1" .. "6" a length code (7, 8,
//                12, 15, 16, 24 characters), F = "0" .. "7" the sum of
//                4 (letters of both cases), 2 (digits) and 1 (symbols).
// Anything else, an empty text or a missing row included, reads as "657":
// 16 characters with letters, digits and symbols.
namespace PasswordRecipe {

inline constexpr char kDefault[] = "657";

bool IsValid(const QString& recipe);
// The recipe itself when valid, otherwise "657".
QString Normalize(const QString& recipe);

// The rules-generator lengths and their codes: 7 -> 1, 8 -> 2, 12 -> 3,
// 15 -> 4, 16 -> 5, 24 -> 6; 0 for any other length (code), so a code of 0
// means "not one of the six".
int LengthCode(int length);
int LengthOfCode(int code);

// The recipe for the password dialog's last generation: 1 .. 5 the pattern,
// 6 the rules generator with the dialog's length and switches ("6", the
// length code when the length has one, the class digit). Empty for any
// other button number.
QString ForButton(int buttonNumber, int length, bool mixedCase, bool digits, bool symbols);

// The pattern button the password dialog starts from: 1 .. 5 when the
// stored text starts with that digit, otherwise 0 (no pattern used last).
int PatternButton(const QString& storedRecipe);

// What a recipe asks the generators for (after Normalize).
struct TRecipeSettings {
    int Pattern = 0;        // 1 .. 5, or 0 for the rules generator
    int Length = 16;        // rules only
    bool MixedCase = true;  // rules only
    bool Digits = true;     // rules only
    bool Symbols = true;    // rules only
};
TRecipeSettings Settings(const QString& recipe);

// A password made as the recipe says (invalid recipes as "657"). Empty,
// with the reason in *error, when the rules generator refuses (class digit
// 0: no class to hold).
QString Generate(const QString& recipe, QRandomGenerator& rng, QString* error = nullptr);
QString Generate(const QString& recipe, QString* error = nullptr);

// The stored recipe, normalised; "657" when the row or the connection is
// missing (the failure is logged).
QString Load(TSqliteConnection& db);
QString Load(); // the data module's user database

// Writes a recipe into the OPTIONS row through the shared SQL routine, the
// text bound as a parameter. Returns false, with the failure logged, when
// the statement fails or there is no database.
bool Store(TSqliteConnection& db, const QString& recipe);
bool Store(const QString& recipe); // the data module's user database

} // namespace PasswordRecipe
} // namespace qm
