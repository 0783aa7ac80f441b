/*
 * Tests TUrl, which splits an address text into a lower-cased name, directory and extension and
 * flags it as image, message or script by that extension. One object is reused across a table to
 * show that each SetUrl replaces every earlier result, and blank or NUL-holding texts yield no
 * parts. A derived class shows Init and SetUrl as overridable steps: it builds its base with
 * Deferred, calls its own Init, and that Init reaches the overridden SetUrl through TUrl::Init.
 */
#include "core/url/Url.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct UrlCase {
    const char* text;
    const char* name;
    const char* directory;
    const char* extension;
    bool image, message, script;
};

TEST(Url, ClassifiesByExtension)
{
    // Url() returns the text unchanged while the parts are lower-cased, and only the last dot
    // starts the extension, so face.png.txt is a message and jpe is no image. A trailing slash
    // leaves the name empty and puts the whole path in the directory. A text with no slash has an
    // empty directory, and surrounding blanks are trimmed from the parts.
    const UrlCase cases[] = {
        {"/Pictures/Face.PNG", "face.png", "/pictures", "png", true, false, false},
        {"/home/u/photo.jpg", "photo.jpg", "/home/u", "jpg", true, false, false},
        {"Photo.JPEG", "photo.jpeg", "", "jpeg", true, false, false},
        {"scan.bmp", "scan.bmp", "", "bmp", true, false, false},
        {"photo.jpe", "photo.jpe", "", "jpe", false, false, false},
        {"/docs/notes.txt", "notes.txt", "/docs", "txt", false, true, false},
        {"route.pathmob", "route.pathmob", "", "pathmob", false, false, true},
        {"bank.path", "bank.path", "", "path", false, false, true},
        {"/Quillmere/QMPath/Mail.QID", "mail.qid", "/quillmere/qmpath", "qid", false, false, true},
        {"archive.zip", "archive.zip", "", "zip", false, false, false},
        {"face.png.txt", "face.png.txt", "", "txt", false, true, false},
        {"README", "readme", "", "", false, false, false},
        {"/Data/Faces", "faces", "/data", "", false, false, false},
        {"/Data/Faces/", "", "/data/faces", "", false, false, false},
        {"/face.png", "face.png", "/", "png", true, false, false},
        {"archive.", "archive.", "", "", false, false, false},
        {"  /pics/a b.png  ", "a b.png", "/pics", "png", true, false, false},
        {"/pics/*.png", "*.png", "/pics", "png", true, false, false}, // wildcards are allowed
        {"https://content.example.com/partner/Start_1.PNG", "start_1.png", "https://content.example.com/partner",
         "png", true, false, false},
        {"/Ärger/ÜBER.TXT", "über.txt", "/ärger", "txt", false, true, false},
    };
    TUrl url;
    for (const UrlCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        url.SetUrl(text); // one object serves every text in turn
        EXPECT_EQ(url.Url(), text);
        EXPECT_EQ(url.Name(), QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(url.Directory(), QString::fromUtf8(c.directory)) << c.text;
        EXPECT_EQ(url.Extension(), QString::fromUtf8(c.extension)) << c.text;
        EXPECT_EQ(url.IsImage(), c.image) << c.text;
        EXPECT_EQ(url.IsMessage(), c.message) << c.text;
        EXPECT_EQ(url.IsScript(), c.script) << c.text;
    }
}

TEST(Url, BlankOrImpossibleTextIsNothing)
{
    TUrl url(QStringLiteral("/Pictures/Face.PNG"));
    ASSERT_TRUE(url.IsImage());
    const QString withNul = QStringLiteral("/pics/a") + QChar(0) + QStringLiteral("b.png");
    for (const QString& text : {QString(), QStringLiteral("   "), withNul}) {
        // The image text is set before each bad text, so any part left over from it would show.
        url.SetUrl(QStringLiteral("/Pictures/Face.PNG"));
        url.SetUrl(text);
        EXPECT_EQ(url.Url(), text);
        EXPECT_TRUE(url.Name().isEmpty());
        EXPECT_TRUE(url.Extension().isEmpty());
        EXPECT_TRUE(url.Directory().isEmpty()); // nothing of the earlier text stays
        EXPECT_FALSE(url.IsImage() || url.IsMessage() || url.IsScript());
    }
}

TEST(Url, IsKeyHasValue)
{
    const QHash<QString, TUrlType> d{{QStringLiteral("png"), TUrlType::utImage},
                                     {QStringLiteral("txt"), TUrlType::utText}};
    EXPECT_TRUE(TUrl::IsKeyHasValue(d, QStringLiteral("png"), TUrlType::utImage));
    EXPECT_FALSE(TUrl::IsKeyHasValue(d, QStringLiteral("png"), TUrlType::utText));
    // Lookup is exact: the key's case must match and the stored value must equal the one asked
    // for. A missing key gives false, even for utAny.
    EXPECT_FALSE(TUrl::IsKeyHasValue(d, QStringLiteral("PNG"), TUrlType::utImage));
    EXPECT_FALSE(TUrl::IsKeyHasValue(d, QStringLiteral("gif"), TUrlType::utAny));
}

// A derived address class replaces both operations.
class TTestContentUrl : public TUrl {
public:
    // Init is called in the derived constructor body, where the override is reached, so FOwnTypes
    // is filled before TUrl::Init runs.
    explicit TTestContentUrl(const QString& url) : TUrl(Deferred{}) { Init(url); }
    void Init(const QString& url) override
    {
        FOwnTypes.insert(QStringLiteral("msg"), TUrlType::utText);
        TUrl::Init(url);
    }
    void SetUrl(const QString& url) override
    {
        TUrl::SetUrl(url);
        // The base flag is kept and the own table only adds to it. The extension, already
        // lower-cased by the base, matches msg.
        FIsMessage = FIsMessage || IsKeyHasValue(FOwnTypes, Extension(), TUrlType::utText);
        ++SetCalls;
    }
    QHash<QString, TUrlType> FOwnTypes;
    int SetCalls = 0;
};

TEST(Url, DerivedClassReplacesInitAndSetUrl)
{
    TTestContentUrl url(QStringLiteral("/partner/hello.MSG"));
    // TUrl::Init reaches SetUrl through the override, so construction alone counts one call.
    EXPECT_EQ(url.SetCalls, 1);
    EXPECT_TRUE(url.IsMessage());
    EXPECT_EQ(url.Name(), QStringLiteral("hello.msg"));
    url.SetUrl(QStringLiteral("/partner/a.png"));
    EXPECT_TRUE(url.IsImage());
    EXPECT_EQ(url.SetCalls, 2);
}

} // namespace
} // namespace qm
