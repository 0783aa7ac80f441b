#pragma once
#include <QChar>
#include <QString>
#include <QStringList>

namespace qm {

// The four-letter picture tag code: one letter per attribute, '-' where the
// attribute is not set. Older tags carry only the first three letters.
//   1 ethnicity  W White, H Hispanic, B Black, A Asian, N Native/Islander
//   2 gender     M Male, F Female
//   3 age        C Pre Teen (infant-11), T Teen (12-19), E Early Adult (20-39),
//                A Adult (40-64), S Senior (65+)
//   4 selfie     N No, Y Yes
namespace PictureTag {

inline constexpr QChar Unset = QLatin1Char('-');
inline constexpr int Positions = 4;

// The letters each position may hold (besides '-').
QString Letters(int position); // position 0..3
// The captions of the tag editor, in the order of Letters(position).
QStringList Captions(int position);

// A tag of exactly four letters from the given letters (each one of
// Letters(i) or '-').
QString Make(QChar ethnicity, QChar gender, QChar age, QChar selfie);

// True for "" and for tags of three or four characters in which every
// character is '-' or a letter of its position.
bool IsValid(const QString& tag);

} // namespace PictureTag
} // namespace qm
