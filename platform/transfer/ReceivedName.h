#pragma once
#include <QString>

namespace qm {

// The name a received file is given. The name comes from the other side
// and is not trusted: only its last part is kept (no folder separator of
// either kind); what does not show as itself goes: controls, format
// characters (the bidirectional overrides, embeddings and isolates, the
// marks of direction, zero-width spaces and joiners, the byte-order mark),
// line and paragraph separators, the other characters Unicode leaves
// invisible (variation selectors, fillers, tags) and halves of a pair;
// leading dots and blanks go (no hidden file, no ".."), the name is kept
// within 200 bytes of UTF-8, and what is left empty becomes "received file".
// So a file manager shows the name as it is, its kind at its end.
QString BareFileName(const QString& offered);

// Whether a character of a received name is dropped (above).
bool IsHiddenInName(char32_t c);

// The kind of a file name: its extension, lower-cased, without the dot
// (empty for none).
QString KindOfName(const QString& fileName);

// A name in the folder under which neither the file nor the file followed
// by the suffix exists: the name itself, else "name (1).ext", "name (2).ext"...
// (the same kind as the name).
QString FreeFileName(const QString& folder, const QString& bareName, const QString& suffix);

} // namespace qm
