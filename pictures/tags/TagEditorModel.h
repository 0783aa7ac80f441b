#pragma once
#include <QString>
#include <QStringList>
#include <array>

namespace qm {

// What the tag dialog edits, without a window: one choice per category
// (ethnicity, gender, age, selfie; 0 is "None") and the captions of the
// category rows. The tag code has one letter per category, "-" for None:
// the first letter of the chosen entry, except "Pre Teen (infant-11)",
// which gives "C".
class TTagEditorModel {
public:
    static constexpr int Categories = 4;

    // The entries of a category's list, "None" first.
    static QStringList Entries(int category);
    // The letter of an entry (its index in Entries); "-" for None.
    static QChar LetterOf(int category, int entry);
    // "Ethnicity", "Gender", "Age", "Selfie".
    static QString CategoryName(int category);

    int Choice(int category) const { return FChoice[size_t(category)]; }
    void SetChoice(int category, int entry);
    // The four-letter tag of the choices.
    QString Tag() const;
    // Sets the choices from a tag: each of the first four characters picks
    // the first entry with that letter; a character without one leaves its
    // category as it is. An empty tag changes nothing.
    void Prepare(const QString& tag);
    // "Ethnicity (White)", or the plain name for None.
    QString Caption(int category) const;

    // The dialog stores an empty tag for the open filters "---" and "----".
    static QString Normalised(const QString& tag);

private:
    std::array<int, Categories> FChoice{};
};

} // namespace qm
