#pragma once
#include <QString>
#include <functional>

namespace qm {

// The key of a file sent by key: 40 decimal digits, shown and read aloud in
// eight groups of five ("12345 67890 ..."). Thirty-nine digits come from
// the system's cryptographic source (about 129.5 bits, beyond anyone's
// reach by trying, also for the relay and whoever watches the network,
// which see only what is derived from it); the last is a check digit (Damm)
// that catches every single wrong digit and every swap of two neighbours,
// so a mistyped key is told at once without asking the relay.
namespace TransferKey {

inline constexpr int Digits = 40;
inline constexpr int GroupDigits = 5;

// A fresh key, 40 digits without separators.
QString New();

// One digit drawn without bias from a source of uniform 32-bit words: a
// word below the largest multiple of ten that 32 bits hold gives its
// remainder by ten (each digit then has as many words); a word at or above
// it is put aside and another one drawn.
int UnbiasedDigit(const std::function<quint32()>& draw);

// The key the user typed or pasted, as 40 digits: blanks and dashes are
// left out. Empty when anything else is in it, when there are not 40
// digits, or when the check digit does not match.
QString Parse(const QString& typed);

// Digits in groups of five, separated by one blank (what is shown).
QString Grouped(const QString& digits);

// The check digit (Damm) of a run of digits; -1 for a character that is
// not a digit.
int CheckDigit(const QString& digits);

} // namespace TransferKey
} // namespace qm
