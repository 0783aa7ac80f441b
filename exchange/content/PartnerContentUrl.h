#pragma once
#include "core/url/Url.h"

#include <QDate>
#include <QDateTime>

namespace qm {

// One partner-content file name (or its address on the content server),
// read by the grammar of partner content. All parts are read in lower case:
//   characters 1-3  the type: "qmi" a picture, "qmm" a message;
//   characters 4-7  the kind: "full" or "logo" (pictures), "text" (messages),
//                   "temp" (either);
//   for "temp", characters 8-13: the last day of validity as mmddyy (20yy);
//   the extension:  png, bmp, jpg, jpeg for pictures, txt for messages.
// A name is valid when type, kind and extension agree and, for "temp", the
// six characters form a real date; a destination file (qid, path, pathmob)
// is valid whatever its name. "logo" and "text" are permanent; a "temp"
// item expires after its last day.
//
// The partner code comes from the address: the folder "seasons" (or
// "season") gives "season"; two folder levels above the file whose names
// make six characters together give those six; otherwise it is empty.
class TPartnerContentUrl : public TUrl {
public:
    TPartnerContentUrl();
    // A full address or a bare file name.
    explicit TPartnerContentUrl(const QString& url);
    // Content name of partner code as the content server at root (ending
    // in "/") serves it: a six-symbol code gives
    // root + "QMPartners/" + symbols 1-3 + "/" + symbols 4-6 + "/" + name, the
    // code "season" root + "QMPartners/seasons/" + name; any other code the
    // bare name. The code is lower-cased first.
    TPartnerContentUrl(const QString& code, const QString& name, const QString& root);

    void Init(const QString& url) override;
    void SetUrl(const QString& url) override;

    // Whether type and kind both belong to the class (utImage and utText
    // also accept a part that belongs to utAny).
    bool IsSpeciesBelong(const QString& type, const QString& kind, TUrlType urlType) const;

    QString Code() const { return FCode; }
    QString Type() const { return FType; }
    QString Kind() const { return FKind; }
    QString ExtraData() const { return FExtraData; }
    QDate Date() const { return FDate; } // null when none
    bool IsValidName() const { return FIsValidName; }
    bool IsExpired() const { return FIsExpired; }
    bool IsPermanent() const { return FIsPermanent; }

    // The clock that expiry is judged by; an empty function restores the
    // system clock. For tests.
    static void SetClock(std::function<QDateTime()> clock);

protected:
    QHash<QString, TUrlType> FSpecies;
    QString FCode;
    QString FType;
    QString FKind;
    QString FExtraData;
    QDate FDate;
    bool FIsValidName = false;
    bool FIsExpired = false;
    bool FIsPermanent = false;
};

} // namespace qm
