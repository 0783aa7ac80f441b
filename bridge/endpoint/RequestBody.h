#pragma once
#include <QString>

namespace qm {

// The client that sent a request, by its "Browser" member.
enum TClientKind : int { ckNone = 0, ckFirefox = 1, ckChrome = 2 };

// A request of the companion extension: a JSON-like object of which only a
// few members are read, each by plain text search (never by parsing), so
// that what the extension sends is read the same however the rest of the
// body looks. Every search is case-sensitive and takes the first
// occurrence; member X is found by the text "X": (with no blank after the
// colon).
//
// - Text value: the JSON string after "X":" up to its first unescaped
//   double quote, its escapes decoded (\" \\ \/ \b \f \n \r \t \uXXXX with
//   surrogate pairs; any other backslash stays as it stands). Empty when
//   the member is absent; the rest of the body when the string is not
//   closed. A body without escapes reads exactly as a plain search up to
//   the next double quote would.
// - Number value: the characters after "X": up to the next comma or closing
//   brace (the end of the body when neither follows), taken as they stand:
//   blanks and double quotes included. Empty when the member is absent.
// - Flag value: set only when the text value is exactly "true".
//
// The request types are recognised by "RequestType":"<type>" followed by a
// double quote; a body may name several.
class TRequestBody {
public:
    TRequestBody() = default;
    explicit TRequestBody(QString text) : FText(std::move(text)) {}
    // The body as it came over the wire: UTF-8 (invalid sequences read as
    // U+FFFD).
    static TRequestBody FromUtf8(const char* data, qsizetype size);

    const QString& Text() const { return FText; }
    QString TextValue(const QString& name) const;
    QString NumberValue(const QString& name) const;
    bool FlagValue(const QString& name) const;
    bool HasRequestType(const QString& type) const;
    TClientKind ClientKind() const;

private:
    // Where the value after the first occurrence of key begins; -1 without one.
    qsizetype ValueStart(const QString& key) const;

    QString FText;
};

// A number value read as a whole number: decimal digits with an optional
// sign, blanks around them allowed. False for anything else, an empty text
// included, and for numbers outside the range of int.
bool WholeNumber(const QString& text, int& value);

// Decodes the JSON escapes of a text as TRequestBody's text values do.
QString DecodeJsonEscapes(QStringView text);

} // namespace qm
