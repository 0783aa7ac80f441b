#pragma once
#include <QString>

namespace qm {

// The base of the option-text parsers: a text of settings that a descendant
// reads into fields (Parse) and writes back from them (Store). The text last
// parsed or stored is AsText().
class TCustomParser {
public:
    TCustomParser() = default;
    virtual ~TCustomParser() = default;
    TCustomParser(const TCustomParser&) = default;
    TCustomParser& operator=(const TCustomParser&) = default;

    QString AsText() const { return FValue; }

    // Resets every field to its default (Clear(true)) and keeps the text.
    // Descendants read the text after calling this one and return whether
    // it held anything they know; the base knows nothing and returns false.
    virtual bool Parse(const QString& value);
    // Writes the fields into the text (AsText).
    virtual void Store() = 0;
    // Every field back to its default; with clearInnerValue the text too.
    virtual void Clear(bool clearInnerValue) = 0;
    // Reads the kept text again.
    void Refresh() { Parse(QString(FValue)); }

protected:
    QString FValue;
};

} // namespace qm
