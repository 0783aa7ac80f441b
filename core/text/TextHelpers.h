#pragma once
#include <QFlags>
#include <QString>

namespace qm {

// Small text routines used all over the program. Positions are 1-based (0
// means "not found"); searches are exact (case matters) unless a flag says
// otherwise. An empty search text never occurs in any text.

// The first Count characters (all of S when it is shorter; empty for 0 or less).
QString StrLeft(const QString& s, int count);
// The last Count characters (all of S when it is shorter; empty for 0 or less).
QString StrRight(const QString& s, int count);
// The part of S after the first SubStr; empty when SubStr does not occur.
QString StrAfter(const QString& subStr, const QString& s);
// The part of S before the first SubStr; all of S when SubStr does not occur.
QString StrBefore(const QString& subStr, const QString& s);
// Position of the first SubStr in S starting at or after Index (1-based); 0 when none.
int StrSearch(const QString& subStr, const QString& s, int index = 1);
// StrSearch with the first two arguments swapped.
int StrSearchEx(const QString& s, const QString& subStr, int index = 1);

enum TReplaceFlag { rfReplaceAll = 0x1, rfIgnoreCase = 0x2 };
Q_DECLARE_FLAGS(TReplaceFlags, TReplaceFlag)

// Replaces in S the first (with rfReplaceAll every) occurrence of Search by
// Replace; replaced text is not searched again. An empty Search changes nothing.
void StrReplace(QString& s, const QString& search, const QString& replace, TReplaceFlags flags = {});

// The text without any space character (U+0020); other white space stays.
QString TrimSpace(const QString& text);

// The text with every one of the characters \ / ? * | : < > , " replaced by
// Symb, so the result can serve as a file name.
QString TrimSpecialSymbols(const QString& text, const QString& symb);

// The host part of an address: trimmed and lower-cased, the prefixes
// "http://", "https://", "www.", "www2.", "ww1.", "ww2.", "t.", "m.", "mobi.",
// "my." each removed once, in this order, when the text starts with it at that
// point, then cut before the first "/".
QString TrimUrl(const QString& url);

// Compares both texts lower-cased by the locale's rules, code unit by code
// unit: negative, 0 or positive.
int CompareLowerStr(const QString& left, const QString& right);

// True for the digits 0 to 9.
bool isNumber(QChar c);

} // namespace qm

Q_DECLARE_OPERATORS_FOR_FLAGS(qm::TReplaceFlags)
