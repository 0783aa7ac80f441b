#pragma once
#include "core/script/IqueMode.h"
#include "core/script/LoginType.h"

#include <QString>
#include <QStringList>

namespace qm {

// The contact page's values: a contact person of the destination, kept in
// the script's service block, and the destination's note (RECORDS.COMMENT).
struct TContactFields {
    QString Name; // the destination's name, as the page shows it
    QString Email2;
    QString FirstName;
    QString MiName;
    QString LastName;
    QString Gender;
    QString Street;
    QString City;
    QString State;
    QString Zip;
    QString Tel;  // "Mobile"
    QString Work;
    QString Home;
    QString Comment;
};

// Every value the destination editor shows or carries in a field of its
// own, as texts and flags. The window mirrors it; loading and saving work on
// it without a window.
struct TDestinationFields {
    QString Name;
    QString Url;        // primary web address
    QString MobiUrl;
    QString SecondUrl;
    QString TertiaryUrl;
    QString TertiaryField;
    QString UserName;
    QString SecondUser; // a second login, never shown
    QString Email;
    QString Phone;
    QString Pass;
    QString TertiaryId;
    QString AppLabel; // the linked application's display name
    // post-office box, never shown
    QString POBox;
    QString POCity;
    QString POState;
    QString POZip;
    TContactFields Contact;

    bool HidePass = false; // the password is masked
    TLoginType LoginType = ltDefault;
    bool AutoLogin = false;
    bool IsDefault = false;      // the default flag check box
    int IqueModeTag = im33New;   // the challenge mode's ordinal
    QString IqueModeText = QStringLiteral("3x3");
    int GroupId = 0;             // GROUPS.ID of the destination's group
    double Pos = 0;              // the position box
};

// The destination as last loaded or saved, and the carrier of the values
// that have no field of their own (renewal data, tertiary values, linked
// application, row identity). Clear() empties only the values loading
// fills again.
struct TOriginalRecord {
    QString Title;
    QString Url;
    QString MobiUrl;
    QString Pwd;
    QString Login;
    QString LoginTel;
    QString Email;
    QString Comment;
    QString FirstName;
    QString MiName;
    QString LastName;
    QString Gender;
    QString POBox;
    QString POBoxCity;
    QString POBoxState;
    QString POBoxZip;
    QString Tel;
    QString Tel2;
    QString Tel3;
    QString Email2;
    QString Street;
    QString City;
    QString State;
    QString Zip;
    TIqueMode IqueMode = im33New;
    QString PwdOptions;
    QString ExpiredData;
    QString LastPwd;
    QString DateCreated;     // "mm.dd.yy"
    QString LastDateCreated; // "mm.dd.yy"
    QString Url2;            // tertiary address
    QString Field2;          // tertiary field
    QString Content2;        // tertiary ID
    QString AndroidApp;
    QString AndroidAppDisplayName;
    bool IsDefault = false;
    QString UnickID;
    int GroupID = 0;

    void Clear()
    {
        Title.clear();
        Url.clear();
        MobiUrl.clear();
        Pwd.clear();
        Login.clear();
        LoginTel.clear();
        Email.clear();
        Comment.clear();
        PwdOptions.clear();
        LastPwd.clear();
        ExpiredData.clear();
        DateCreated.clear();
        LastDateCreated.clear();
    }
    // The values now in the fields (after loading and after each save).
    void TakeFields(const TDestinationFields& f)
    {
        Url = f.Url;
        MobiUrl = f.MobiUrl;
        Pwd = f.Pass;
        Login = f.UserName;
        LoginTel = f.Phone;
        Email = f.Email;
        Comment = f.Contact.Comment;
        Email2 = f.Contact.Email2;
        FirstName = f.Contact.FirstName;
        MiName = f.Contact.MiName;
        LastName = f.Contact.LastName;
        Gender = f.Contact.Gender;
        Street = f.Contact.Street;
        City = f.Contact.City;
        State = f.Contact.State;
        Zip = f.Contact.Zip;
        POBox = f.POBox;
        POBoxCity = f.POCity;
        POBoxState = f.POState;
        POBoxZip = f.POZip;
        Tel = f.Contact.Tel;
        Tel2 = f.Contact.Work;
        Tel3 = f.Contact.Home;
    }
};

} // namespace qm
