#pragma once
#include <QString>
#include <array>

class QRandomGenerator;

namespace qm {

// Character pools of the generators.
inline constexpr char kUpperPool[] = "ABCDEFGHJKLMNPQRTUVWXYZ";   // 23: no I, O, S
inline constexpr char kLowerPool[] = "abcdefghijkmnoprstuvwxyz";  // 24: no l, q
inline constexpr char kDigitPool[] = "0123456789";
inline constexpr char kSymbolPool[] = "!@#$%^&*()_+|=-<>.,/?';:][}{~`"; // 30
inline constexpr char kMixedPool[] = "abcdefghijkmnoprstuvwxyzABCDEFGHJKLMNPQRTUVWXYZ"; // lower + upper
inline constexpr char kUserNamePool[] = "abcdefghijklmnopqrstuvwxyz";

// The longest password the rules generator builds; a longer length (an
// imported destination may carry any number) is refused.
inline constexpr int kMaxPasswordLength = 256;

// The five fixed patterns A to E: class counts and the texts the pattern
// window shows. Pattern E makes 2 upper-case letters, 3 lower-case letters
// and 3 digits; its description reads otherwise and is shown as it is.
struct TPasswordPattern {
    int Upper;
    int Lower;
    int Digits;
    int Symbols;
    int Length;
    const char* BoldLabel;
    const char* Description;
};
inline constexpr std::array<TPasswordPattern, 5> kPasswordPatterns{{
    {4, 4, 4, 4, 16, "A= 16 characters: ", "4 Uppercase letters + 4 Lowercase Letters + 4 Numbers + 4 symbols"},
    {3, 3, 3, 3, 12, "B = 12 characters: ", "3 Uppercase letters + 3 Lowercase Letters + 3 Numbers + 3 symbols"},
    {2, 2, 2, 2, 8, "C = 8 characters: ", "2 Uppercase letters + 2 Lowercase Letters + 2 Numbers + 2 symbols"},
    {2, 2, 2, 1, 7, "D= 7 characters: ", " 2 Uppercase letters + 2 Lowercase Letters + 2 Numbers + 1 symbol"},
    {2, 3, 3, 0, 8, "E = 8 characters no symbols): ", "3 Uppercase letters + 3 Lowercase Letters + 2 Numbers"},
}};
inline bool IsPatternNumber(int n) { return n >= 1 && n <= int(kPasswordPatterns.size()); }
// The pattern of number 1 to 5 (IsPatternNumber must hold).
inline const TPasswordPattern& PasswordPattern(int n) { return kPasswordPatterns[size_t(n - 1)]; }

// Every draw below comes from the generator given, by default the one of
// PasswordRandom() (the system's cryptographic source), uniform over its
// range. All routines are safe to call without a window.

// Up to len distinct positions of the alphabet, in random order (min(len,
// alphabet length) characters; none for len <= 0).
QString GetPart(QString alphabet, int len, QRandomGenerator& rng);

// Exactly the given number of characters of each class (capped at the
// pool's size), no character twice within a class, in random order.
QString GeneratePasswordWithCharCount(int uppers, int lowers, int numbers, int signes, QRandomGenerator& rng);
QString GeneratePasswordWithCharCount(int uppers, int lowers, int numbers, int signes);
// GeneratePasswordWithCharCount with the counts of pattern 1 to 5; empty
// for any other number.
QString GeneratePasswordByPattern(int pattern, QRandomGenerator& rng);
QString GeneratePasswordByPattern(int pattern);

// Length characters drawn with repetition from the pool of the switched-on
// classes (digits, mixed letters, upper-case, lower-case, symbols, in this
// order, so letters of two switched-on pools weigh more). Digits, mixed
// letters and symbols, when on, each occur at least once: candidates are
// drawn until one holds all of them. HasUpper and HasLower only widen the
// pool. Gives an empty text, with the reason in *error when given, when
// none of HasMixedCase, HasDigit, HasSignes is on, and when the length is
// below the number of classes to hold or above kMaxPasswordLength.
QString GeneratePasswordWithRules(int length, bool hasMixedCase, bool hasDigit, bool hasSignes, bool hasUpper,
                                  bool hasLower, QRandomGenerator& rng, QString* error = nullptr);
QString GeneratePasswordWithRules(int length, bool hasMixedCase, bool hasDigit, bool hasSignes, bool hasUpper,
                                  bool hasLower, QString* error = nullptr);
// Why the rules generator would refuse these settings; empty when it would
// build a password.
QString RulesRefusal(int length, bool hasMixedCase, bool hasDigit, bool hasSignes);

// Eight letters: an upper-case one followed by seven lower-case ones, every
// letter of a to z possible.
QString GenerateUserName(QRandomGenerator& rng);
QString GenerateUserName();

} // namespace qm
