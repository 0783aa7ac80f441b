/*
 * Checks the password recipe rules: which recipe strings are valid, how a generator button and its
 * settings become a recipe, which pattern button a stored recipe reopens, what Generate makes from
 * a recipe, and how Store and Load keep one recipe in the OPTIONS table. The first four tests call
 * the static PasswordRecipe functions alone; the fixture tests run against the vault that
 * PasswordsFixture opens.
 */
#include "PasswordsFixture.h"
#include "core/db/SqliteConnection.h"
#include "records/passwords/PasswordGenerator.h"
#include "records/passwords/PasswordRecipe.h"

using namespace qm;
using qm::test::CountIn;

namespace {
class PasswordRecipeTest : public test::PasswordsFixture {};

} // namespace

TEST(PasswordRecipeRules, ValidityTable)
{
    // Read across the table: a single digit 1 to 5 is valid alone, while a recipe starting with 6
    // needs a length digit 1 to 6 and then a class digit 0 to 7, with nothing after it. Every
    // invalid entry must normalize to "657".
    const struct {
        const char* recipe;
        bool valid;
    } cases[] = {
        {"", false},    {"0", false},   {"6", false},   {"68", false},  {"618", false}, {"679", false},
        {"657", true},  {"5", true},    {"1", true},    {"611", true},  {"610", true},  {"667", true},  {"600", false}, {"670", false},
        {"607", false}, {"6570", false}, {"7", false},  {"a", false},   {" 5", false},  {"15", false},
    };
    for (const auto& c : cases) {
        const QString r = QString::fromLatin1(c.recipe);
        EXPECT_EQ(PasswordRecipe::IsValid(r), c.valid) << '"' << c.recipe << '"';
        EXPECT_EQ(PasswordRecipe::Normalize(r), c.valid ? r : QStringLiteral("657")) << '"' << c.recipe << '"';
    }
}

TEST(PasswordRecipeRules, RecipeOfTheLastGeneration)
{
    // The expected recipes give the encoding for button 6: lengths 7, 8, 12, 15, 16 and 24 map to
    // digits 1 to 6, and the class digit adds 4 for mixed case, 2 for digits and 1 for symbols. So
    // length 12 with digits and symbols gives "633". Buttons 1 to 5 give their own number, and any
    // other button gives an empty recipe.
    const struct {
        int button, length;
        bool mixed, digits, symbols;
        const char* recipe;
    } cases[] = {
        {3, 16, true, true, true, "3"},      {1, 7, false, false, false, "1"},  {6, 12, false, true, true, "633"},
        {6, 16, true, true, true, "657"},    {6, 7, true, false, false, "614"}, {6, 24, false, false, false, "660"},
        {6, 8, true, true, false, "626"},    {6, 15, false, false, true, "641"},
        {6, 10, true, true, true, "67"},     // a length without a code adds nothing
        {0, 16, true, true, true, ""},       {7, 16, true, true, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordRecipe::ForButton(c.button, c.length, c.mixed, c.digits, c.symbols), QLatin1String(c.recipe))
            << c.button << " " << c.length;
}

TEST(PasswordRecipeRules, PatternButtonTheDialogStartsFrom)
{
    const struct {
        const char* stored;
        int button;
    } cases[] = {{"1", 1}, {"5", 5}, {"3x", 3}, {"657", 0}, {"", 0}, {"0", 0}, {"7", 0}, {"a1", 0}};
    // Only a leading pattern digit 1 to 5 counts, so "3x" still opens pattern 3. Rules recipes,
    // empty text and anything else open with no button (0).
    for (const auto& c : cases)
        EXPECT_EQ(PasswordRecipe::PatternButton(QLatin1String(c.stored)), c.button) << c.stored;
}

TEST(PasswordRecipeRules, GeneratingByARecipe)
{
    // A fixed seed keeps the generated strings the same on every run.
    QRandomGenerator rng(31);
    QString error;
    // "657": 16 characters with letters, digits and symbols
    const QString rules = PasswordRecipe::Generate(QStringLiteral("657"), rng, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(rules.size(), 16);
    EXPECT_GE(CountIn(rules, kMixedPool), 1);
    EXPECT_GE(CountIn(rules, kDigitPool), 1);
    EXPECT_GE(CountIn(rules, kSymbolPool), 1);
    // "3": pattern C
    const QString c = PasswordRecipe::Generate(QStringLiteral("3"), rng, &error);
    EXPECT_EQ(c.size(), 8);
    EXPECT_EQ(CountIn(c, kSymbolPool), 2);
    // "612": 7 digits, nothing else
    const QString digits = PasswordRecipe::Generate(QStringLiteral("612"), rng, &error);
    EXPECT_EQ(CountIn(digits, kDigitPool), 7);
    EXPECT_EQ(digits.size(), 7);
    // an invalid recipe is "657"
    EXPECT_EQ(PasswordRecipe::Generate(QStringLiteral("68"), rng, &error).size(), 16);
    // "610" asks for no class: no password, a reason
    EXPECT_TRUE(PasswordRecipe::Generate(QStringLiteral("610"), rng, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PasswordRecipeTest, StoredRecipeReadsBackAndAnythingElseReadsAsTheDefault)
{
    EXPECT_EQ(StoredRecipe(), QString()); // a new vault has none
    EXPECT_EQ(PasswordRecipe::Load(), QStringLiteral("657"));
    const struct {
        const char* stored;
        const char* read;
    } cases[] = {{"3", "3"}, {"633", "633"}, {"68", "657"}, {"x'); DROP TABLE OPTIONS; --", "657"}};
    for (const auto& c : cases) {
        // The last case is stored verbatim and reads back as the default only because it is not a
        // valid recipe; each Store overwrites the same option.
        ASSERT_TRUE(PasswordRecipe::Store(QString::fromLatin1(c.stored)));
        EXPECT_EQ(StoredRecipe(), QLatin1String(c.stored)); // bound, not spliced into the statement
        EXPECT_EQ(PasswordRecipe::Load(DM->UserDB()), QLatin1String(c.read));
    }
    // Four stores still leave a single OPTIONS row, so Store updates that row rather than adding
    // one.
    EXPECT_EQ(DM->UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM OPTIONS")).toInt(), 1);
}

TEST_F(PasswordRecipeTest, NoOptionsRowOrNoDatabaseReadsAsTheDefault)
{
    DM->UserDB().Exec(QStringLiteral("DELETE FROM OPTIONS"));
    EXPECT_EQ(PasswordRecipe::Load(), QStringLiteral("657"));
    // With the data module gone, Load still returns the default and Store reports the failure by
    // returning false.
    DM.reset();
    EXPECT_EQ(PasswordRecipe::Load(), QStringLiteral("657"));
    EXPECT_FALSE(PasswordRecipe::Store(QStringLiteral("3"))); // logged, not thrown
}
