#pragma once
#include <QHash>
#include <QString>
#include <cstdint>

namespace qm {

enum class TUrlType : std::uint8_t { utAny = 0, utImage = 1, utText = 2, utScript = 3 };

// Takes a file path or address apart into name, directory and extension
// (all lower case) and classifies it by its extension as a picture, a text
// message or a destination script. One object serves many texts in turn:
// call SetUrl for each.
//
// A derived class that replaces Init constructs the base with TUrl(Deferred)
// and calls its own Init from its constructor (a base constructor cannot
// reach the derived operations).
class TUrl {
public:
    TUrl();
    explicit TUrl(const QString& url);
    virtual ~TUrl() = default;

    // Fills the known extensions, then SetUrl(url).
    virtual void Init(const QString& url);
    // Takes url apart; the text is kept unchanged in Url().
    virtual void SetUrl(const QString& url);

    static bool IsKeyHasValue(const QHash<QString, TUrlType>& dictionary, const QString& key, TUrlType value);

    QString Url() const { return FUrlOriginal; }
    QString Name() const { return FName; }
    QString Directory() const { return FDirectory; }
    QString Extension() const { return FExtension; }
    bool IsImage() const { return FIsImage; }
    bool IsMessage() const { return FIsMessage; }
    bool IsScript() const { return FIsScript; }

protected:
    struct Deferred {};
    explicit TUrl(Deferred) {}

    QHash<QString, TUrlType> FExtensions;
    QString FUrlOriginal;
    QString FName;
    QString FDirectory;
    QString FExtension;
    bool FIsImage = false;
    bool FIsMessage = false;
    bool FIsScript = false;
};

} // namespace qm
