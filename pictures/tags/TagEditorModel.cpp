/*
 * Maps between the dialog's list positions and the letter tag. Entry 0 of each list is "None", and
 * entries from 1 on follow PictureTag's captions and letters for that category, so entry n matches
 * letter n-1. Tag writes one character per category, and Prepare reads them back into choices.
 */
#include "pictures/tags/TagEditorModel.h"
#include "challenge/library/PictureTag.h"

namespace qm {

QStringList TTagEditorModel::Entries(int category)
{
    return QStringList{QStringLiteral("None")} + PictureTag::Captions(category);
}

QChar TTagEditorModel::LetterOf(int category, int entry)
{
    const QString letters = PictureTag::Letters(category);
    // Entry 0 and any index past the letters give PictureTag::Unset; entry 2 takes letters[1],
    // because "None" sits before the captions.
    return entry >= 1 && entry <= letters.size() ? letters[entry - 1] : PictureTag::Unset;
}

QString TTagEditorModel::CategoryName(int category)
{
    static const char* const names[] = {"Ethnicity", "Gender", "Age", "Selfie"};
    return category >= 0 && category < Categories ? QLatin1String(names[category]) : QString();
}

void TTagEditorModel::SetChoice(int category, int entry)
{
    // Out-of-range categories or entries are ignored, so the previous choice stays.
    if (category < 0 || category >= Categories || entry < 0 || entry >= Entries(category).size())
        return;
    FChoice[size_t(category)] = entry;
}

QString TTagEditorModel::Tag() const
{
    QString tag;
    for (int c = 0; c < Categories; ++c)
        tag.append(LetterOf(c, FChoice[size_t(c)]));
    return tag;
}

void TTagEditorModel::Prepare(const QString& tag)
{
    // Only the first Categories characters count; a shorter tag leaves the later categories
    // unchanged.
    for (int c = 0; c < Categories && c < tag.size(); ++c) {
        if (tag[c] == PictureTag::Unset) {
            FChoice[size_t(c)] = 0;
            continue;
        }
        const int entry = PictureTag::Letters(c).indexOf(tag[c]);
        if (entry >= 0)
            FChoice[size_t(c)] = entry + 1;
    }
}

QString TTagEditorModel::Caption(int category) const
{
    const int entry = FChoice[size_t(category)];
    if (entry == 0)
        return CategoryName(category);
    return QStringLiteral("%1 (%2)").arg(CategoryName(category), Entries(category).at(entry));
}

QString TTagEditorModel::Normalised(const QString& tag)
{
    return tag == QStringLiteral("---") || tag == QStringLiteral("----") ? QString() : tag;
}

} // namespace qm
