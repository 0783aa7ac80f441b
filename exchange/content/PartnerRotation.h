#pragma once
#include <functional>
#include "core/services/PartnerContentService.h"

#include <QImage>
#include <QString>
#include <memory>
#include <vector>

namespace qm {

class TSqliteConnection;

// The two positions of the rotation across partners, kept in OPTIONS
// (CODE_IMG1_INDEX, CODE_IMG2_INDEX): entry + 1 of the entry that supplied
// the last first picture and the last thank-you picture; 0 for none.
class TOptionCodeIndexes {
public:
    explicit TOptionCodeIndexes(TSqliteConnection& db);
    void LoadFromDB();
    void SaveCurrentSettingsToDB();
    int CodeIndexOfFirstImage = 0;
    int CodeIndexOfThankyouImage = 0;

private:
    TSqliteConnection& FDb;
};

// One supplier of the rotation: the fixed "user" (the user's own covers),
// "season", "DEF" (the default picture) or a partner code, with its stored
// positions (PARTNERS.IMG1_INDEX, IMG2_INDEX, MSG_INDEX).
class TPartnerCode {
public:
    TPartnerCode(TSqliteConnection& db, const QString& code);
    void LoadFromDB();
    QImage GetFirstImage();     // null when none
    QImage GetThankyouImage();  // the next landscape picture; null when none
    QImage GetImageByIndex(int index);
    QString GetTextMessage();
    QString GetName();
    void SaveCurrentSettingsToDB();
    static bool IsBitmapLandscape(const QImage& bmp);

    QString Code() const { return FCode; }
    int CountImages() const { return FCountImages; }
    int CountMessages() const { return FCountMessages; }

private:
    bool IsFixed() const;

    TSqliteConnection& FDb;
    QString FCode;
    int FIndexIMG1 = 0;
    int FIndexIMG2 = 0;
    int FIndexMSG = 0;
    int FCountImages = 0;
    int FCountMessages = 0;
};

// One choice of the lock-screen pictures: entries "user", "season", "DEF",
// then the partners (of KIND 0, or the one partner code given). Ask in this
// order: GetFirstImage, GetThankyouImage, GetTextMessage, GetName; then
// SaveCurrentSettingsToDB. Database errors go to the caller.
class TPartnerRotation {
public:
    // partnerCode empty: the partners of KIND 0.
    TPartnerRotation(TSqliteConnection& db, const QString& partnerCode = QString());
    ~TPartnerRotation();
    QImage GetFirstImage();
    QImage GetThankyouImage();
    QString GetTextMessage();
    QString GetName();
    void SaveCurrentSettingsToDB();
    const TOptionCodeIndexes& Indexes() const { return *FOptionCodeIndex; }

private:
    std::unique_ptr<TOptionCodeIndexes> FOptionCodeIndex;
    std::vector<std::unique_ptr<TPartnerCode>> FPartnerCodes;
};

// One rotation on db as the lock screen shows it: the first and the
// thank-you picture, the message and the partner's name (partnerCode empty:
// the partners of KIND 0); the positions are saved. The default picture
// beside the program stands in for a missing picture. Errors are logged.
// With delivered, the content is handed to it before the positions are
// saved (a save waits while the vault's check runs: the lock screen does
// not).
TSplashContent LoadAndRotateSplashImages(TSqliteConnection& db, const QString& partnerCode,
                                         const std::function<void(const TSplashContent&)>& delivered = {});
// The content as shown: whether each picture is there, and the default
// picture in place of a missing start picture.
TSplashContent WithDefaultPictures(TSplashContent c);

} // namespace qm
