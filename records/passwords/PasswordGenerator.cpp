/*
 * Builds passwords and user names from fixed character pools, with every draw going through
 * RandomBelow on the given generator. GetPart draws without repetition. The char-count generator
 * takes a distinct sample of each class, then shuffles the joined result with GetPart over its
 * full length, and the pattern generator reuses it with a pattern's counts. The rules generator
 * instead draws with repetition from a merged pool and redraws whole candidates until each
 * required class appears.
 */
#include "records/passwords/PasswordGenerator.h"
#include "records/passwords/PasswordRandom.h"

#include <QRandomGenerator>

namespace qm {
namespace {

// Uniform pick with repetition. Callers pass a non-empty pool: the rules generator builds its pool
// only after RulesRefusal has seen a class switched on.
QChar Draw(const QString& pool, QRandomGenerator& rng) { return pool.at(qsizetype(RandomBelow(rng, quint32(pool.size())))); }

bool HasAny(const QString& text, const char* pool)
{
    const QString p = QLatin1String(pool);
    for (QChar c : text)
        if (p.contains(c))
            return true;
    return false;
}

} // namespace

QString GetPart(QString alphabet, int len, QRandomGenerator& rng)
{
    QString result;
    const int n = int(alphabet.size());
    // Removing each drawn character shrinks the alphabet, so nothing repeats and the loop stops at
    // the alphabet's length: "ABC" with len 5 gives 3 characters.
    for (int i = 0; i < len && i < n; ++i) {
        const qsizetype r = qsizetype(RandomBelow(rng, quint32(alphabet.size())));
        result += alphabet.at(r);
        alphabet.remove(r, 1);
    }
    return result;
}

QString GeneratePasswordWithCharCount(int uppers, int lowers, int numbers, int signes, QRandomGenerator& rng)
{
    const QString joined = GetPart(QLatin1String(kUpperPool), uppers, rng) + GetPart(QLatin1String(kLowerPool), lowers, rng) +
                           GetPart(QLatin1String(kDigitPool), numbers, rng) + GetPart(QLatin1String(kSymbolPool), signes, rng);
    // Drawing all of the joined text without repetition is a shuffle, so the classes are no longer
    // grouped.
    return GetPart(joined, int(joined.size()), rng);
}

QString GeneratePasswordWithCharCount(int uppers, int lowers, int numbers, int signes)
{
    return GeneratePasswordWithCharCount(uppers, lowers, numbers, signes, PasswordRandom());
}

QString GeneratePasswordByPattern(int pattern, QRandomGenerator& rng)
{
    if (!IsPatternNumber(pattern))
        return {};
    const TPasswordPattern& p = PasswordPattern(pattern);
    return GeneratePasswordWithCharCount(p.Upper, p.Lower, p.Digits, p.Symbols, rng);
}

QString GeneratePasswordByPattern(int pattern) { return GeneratePasswordByPattern(pattern, PasswordRandom()); }

QString RulesRefusal(int length, bool hasMixedCase, bool hasDigit, bool hasSignes)
{
    const int classes = int(hasMixedCase) + int(hasDigit) + int(hasSignes);
    // Checks run in this order: no class, too long, too short. Length 2 with all three classes
    // gives the three-kinds message.
    if (classes == 0)
        return QStringLiteral("Switch on letters, numbers or symbols to make a password.");
    if (length > kMaxPasswordLength)
        return QStringLiteral("A password can be at most %1 characters long.").arg(kMaxPasswordLength);
    if (length < classes)
        return classes == 1 ? QStringLiteral("A password needs at least 1 character.")
                            : QStringLiteral("A password with %1 kinds of characters needs at least %1 characters.").arg(classes);
    return {};
}

QString GeneratePasswordWithRules(int length, bool hasMixedCase, bool hasDigit, bool hasSignes, bool hasUpper,
                                  bool hasLower, QRandomGenerator& rng, QString* error)
{
    const QString refusal = RulesRefusal(length, hasMixedCase, hasDigit, hasSignes);
    if (error)
        *error = refusal;
    if (!refusal.isEmpty())
        return {};
    QString pool;
    if (hasDigit)
        pool += QLatin1String(kDigitPool);
    if (hasMixedCase)
        pool += QLatin1String(kMixedPool);
    if (hasUpper)
        pool += QLatin1String(kUpperPool);
    if (hasLower)
        pool += QLatin1String(kLowerPool);
    if (hasSignes)
        pool += QLatin1String(kSymbolPool);
    // Every enforced class has a share of at least 10 / 134 of the pool and
    // the length is at least the number of classes, so a candidate misses
    // with a probability well below one: the loop ends.
    QString candidate;
    // The upper and lower switches are not checked here; only the pools they add weigh in.
    auto missing = [&] {
        return (hasDigit && !HasAny(candidate, kDigitPool)) || (hasMixedCase && !HasAny(candidate, kMixedPool)) ||
               (hasSignes && !HasAny(candidate, kSymbolPool));
    };
    // Whole candidates are redrawn, never patched, so each accepted text is a plain draw from the
    // pool, conditioned on holding every required class.
    do {
        candidate.clear();
        candidate.reserve(length);
        for (int i = 0; i < length; ++i)
            candidate += Draw(pool, rng);
    } while (missing());
    return candidate;
}

QString GeneratePasswordWithRules(int length, bool hasMixedCase, bool hasDigit, bool hasSignes, bool hasUpper,
                                  bool hasLower, QString* error)
{
    return GeneratePasswordWithRules(length, hasMixedCase, hasDigit, hasSignes, hasUpper, hasLower, PasswordRandom(),
                                     error);
}

QString GenerateUserName(QRandomGenerator& rng)
{
    const QString pool = QLatin1String(kUserNamePool);
    QString name = Draw(pool, rng).toUpper();
    for (int i = 0; i < 7; ++i)
        name += Draw(pool, rng);
    return name;
}

QString GenerateUserName() { return GenerateUserName(PasswordRandom()); }

} // namespace qm
