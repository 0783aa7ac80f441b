/*
 * Converts between a destination's script text and the destination editor's fields.
 * LoadDestination parses the script with TScriptParser and fills TDestinationFields along with the
 * TOriginalRecord kept beside them, and it can hand that parser on. BuildDestinationScriptOverRead
 * then writes the fields back as a new script: first the steps the editor owns, in a fixed order,
 * then every other step of the old script, then every service-block key the editor does not write.
 * IsEditorStep and IsEditorServiceKey decide what a save rewrites and what it carries over.
 * BuildDestinationScript is the same save starting from unparsed text.
 */
#include "records/editor/DestinationScript.h"

#include "challenge/settings/IqueMode.h"
#include "core/Identity.h"
#include "core/model/PathRecord.h"
#include "core/script/ScriptParser.h"
#include "records/main/DestinationOpening.h"

#include <cmath>
#include <optional>

namespace qm {
namespace {

const QString kWebUrl = QStringLiteral("WEBURL");
const QString kWebUrlMobi = QStringLiteral("WEBURLMOBI");
const QString kUserName = QStringLiteral("USERNAME");
const QString kEmailName = QStringLiteral("EMAILNAME");
const QString kTelPhone = QStringLiteral("TELPHONE");
const QString kPassword = QStringLiteral("PASSWORD");
const QString kWebUrl2 = QStringLiteral("WEBURL2");
const QString kWebField2 = QStringLiteral("WEBFIELD2");
const QString kContent = QStringLiteral("CONTENT");
const QString kAndroidApp = QStringLiteral("ANDROIDAPP");

// Positions 1 through 10. With the default flag set, a destination in this range is reported as
// protected by LoadDestination.
bool IsPosInDefaultRange(int pos) { return pos >= 1 && pos <= 10; }

} // namespace

// The match is exact and case-sensitive. Old steps with these names are not carried over by a
// save, because the builder writes them itself from the fields.
bool IsEditorStep(const QString& commandWord)
{
    static const QStringList kWords = {kWebUrl,  kWebUrlMobi, kUserName,  kEmailName, kTelPhone,
                                       kPassword, kWebUrl2,   kWebField2, kContent,   kAndroidApp};
    return kWords.contains(commandWord);
}

// Letter case is ignored, so a kept key such as "unickid" is still treated as the editor's. The
// size comparison rejects most keys before any case-insensitive compare runs.
bool IsEditorServiceKey(const QString& key)
{
    using namespace ServiceKeys;
    static const QStringList kKeys = {
        PanelCount,      AutoLogin,       LoginType,      paramEmail,   paramFirstName, paramMiName,
        paramLastName,   paramGender,     paramAddress,   paramCity,    paramState,     paramZip,
        paramPOBox,      paramPOBoxCity,  paramPOBoxState, paramPOBoxZip, paramTel,     paramTel2,
        paramTel3,       IqueMode,        paramGroupID,   paramPos,     IsDefault,      UnickID,
        ScriptKeys::IsVisible, ScriptKeys::Enabled};
    // (a text equal to a name but for letter case has as many UTF-16 units:
    // case folding maps each character to one of the same plane)
    for (const QString& k : kKeys)
        if (k.size() == key.size() && k.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Keeps 0 to 10 as given and maps everything else to 0. For example, 7 stays 7, while 11 and -1
// both become 0.
int EditorGroupId(int id) { return id > 10 || id < 0 ? 0 : id; }

TLoadOutcome LoadDestination(const TPathRecord& path, TDestinationFields& f, TOriginalRecord& o, bool& isAfterImport,
                             std::unique_ptr<TScriptParser>* read)
{
    TLoadOutcome outcome;
    // These two flags are reset even when the name is empty; they are the resets that an unnamed
    // destination or an unreadable script still leaves behind.
    f.AutoLogin = false;
    f.HidePass = false;
    // With no name the outcome stays not loaded and nothing below runs.
    if (path.Name.isEmpty())
        return outcome;

    std::optional<TImportMemo> memo;
    // An import only remembers the old values when the editor already held a destination with an
    // identity. Otherwise the import flag is cleared here, and no memo is made.
    if (isAfterImport) {
        if (o.UnickID.isEmpty())
            isAfterImport = false;
        else
            memo = TImportMemo{f.Pass, f.UserName, f.MobiUrl, f.Url, f.Email, f.Phone};
    }
    // the script is read before anything is emptied, so a script that
    // cannot be read leaves the fields as they were
    auto parsed = std::make_unique<TScriptParser>();
    TScriptParser& parser = *parsed;
    parser.ParseOperationsText(path.Command);
    TServiceInfo* service = parser.ServiceInfo();
    // The mode is read from the parsed block before any field is cleared.
    const TIqueMode mode = service->GetIqueMode();

    // SecondUrl and SecondUser are not cleared here. Each is reset only when its first step is
    // found, so a script without an address keeps the previous second address.
    f.Url.clear();
    f.MobiUrl.clear();
    f.Pass.clear();
    f.UserName.clear();
    f.Email.clear();
    f.Phone.clear();
    f.LoginType = ltDefault;
    o.Clear();

    f.Pos = path.Pos;
    // The normalised group is stored both in the fields and in the original record, so the two
    // agree from the start.
    f.GroupId = EditorGroupId(path.GroupID);
    f.Name = path.Name;
    f.Contact.Name = path.Name;
    o.Title = path.Name;
    o.GroupID = f.GroupId;

    o.UnickID = service->GetUnickID();
    f.AutoLogin = service->GetAutoLogin();
    f.LoginType = LoginTypeFromText(service->GetLoginType());

    // addresses
    if (const TOperation* url = parser.GetFirstOperationByName(kWebUrl, true)) {
        f.Url = url->GetValue();
        f.SecondUrl.clear();
        // The second address is the next WEBURL step after the first one. This is the same place
        // the builder writes it.
        f.SecondUrl = StepValue(parser.GetFirsOperationByNameAfterIndex(kWebUrl, parser.IndexOfOperation(url), true));
    }
    // Address, e-mail and phone from before the import win whenever they are non-empty, whatever
    // the script holds. The password and user name yield only to the placeholder.
    if (memo && !memo->Url.isEmpty())
        f.Url = memo->Url;

    // password and its renewal data
    const TOperation* pass = parser.GetFirstOperationByName(kPassword, true);
    if (pass) {
        if (pass->GetHideValue())
            f.HidePass = true;
        f.Pass = pass->GetValue();
        // When the imported password is the placeholder, the remembered password is kept. Its
        // options, expiry and creation date then stay empty, because o was cleared, and the
        // builder later dates it with today.
        if (f.Pass == PlaceholderPassword && memo && !memo->Pass.isEmpty()) {
            f.Pass = memo->Pass;
        } else {
            o.PwdOptions = pass->GetParamValue(ScriptKeys::PwdOptions);
            o.ExpiredData = pass->GetParamValue(ScriptKeys::Expired);
            o.DateCreated = pass->GetParamValue(ScriptKeys::DtCreated);
        }
    }
    // The previous password is the PASSWORD step after the current one, written disabled by the
    // builder.
    if (const TOperation* previous = parser.GetFirsOperationByNameAfterIndex(kPassword, parser.IndexOfOperation(pass), false)) {
        o.LastPwd = previous->GetValue();
        o.LastDateCreated = previous->GetParamValue(ScriptKeys::DtCreated);
    }

    // sign-in identifiers
    const TOperation* user = parser.GetFirstOperationByName(kUserName, true);
    // A login by e-mail that has an e-mail writes the user name disabled, so the second search
    // with false finds it.
    if (!user)
        user = parser.GetFirstOperationByName(kUserName, false);
    if (user) {
        f.UserName = user->GetValue();
        if (f.UserName == PlaceholderPassword && memo && !memo->UserName.isEmpty())
            f.UserName = memo->UserName;
        f.SecondUser.clear();
        f.SecondUser = StepValue(parser.GetFirsOperationByNameAfterIndex(kUserName, parser.IndexOfOperation(user), true));
    }
    if (const TOperation* email = parser.GetFirstOperationByName(kEmailName, true))
        f.Email = email->GetValue();
    if (memo && !memo->Email.isEmpty())
        f.Email = memo->Email;
    if (const TOperation* tel = parser.GetFirstOperationByName(kTelPhone, true))
        f.Phone = tel->GetValue();
    if (memo && !memo->Phone.isEmpty())
        f.Phone = memo->Phone;

    f.Contact.Comment = path.Comment;

    // values without a field of their own
    o.Url2 = StepValue(parser.GetFirstOperationByName(kWebUrl2, true));
    o.Field2 = StepValue(parser.GetFirstOperationByName(kWebField2, true));
    // The mobile address comes from the script first, then from the memo. When neither has one it
    // is cleared, so a stale value cannot survive.
    if (const TOperation* mobi = parser.GetFirstOperationByName(kWebUrlMobi, true))
        o.MobiUrl = mobi->GetValue();
    else if (memo && !memo->MobiUrl.isEmpty())
        o.MobiUrl = memo->MobiUrl;
    else
        o.MobiUrl.clear();
    o.Content2 = StepValue(parser.GetFirstOperationByName(kContent, true));
    if (const TOperation* app = parser.GetFirstOperationByName(kAndroidApp, true)) {
        o.AndroidApp = app->GetValue();
        o.AndroidAppDisplayName = app->GetDisplayName();
    } else {
        o.AndroidApp.clear();
    }

    // contact page and post-office box
    f.Contact.Email2 = service->GetEmail();
    f.Contact.FirstName = service->GetFirstName();
    f.Contact.MiName = service->GetMiName();
    f.Contact.LastName = service->GetLastName();
    f.Contact.Gender = service->GetGender();
    f.Contact.Street = service->GetAddress();
    f.Contact.City = service->GetCity();
    f.Contact.State = service->GetState();
    f.Contact.Zip = service->GetZip();
    f.Contact.Tel = service->GetTel();
    f.Contact.Work = service->GetTel2();
    f.Contact.Home = service->GetTel3();
    f.POBox = service->GetPOBox();
    f.POCity = service->GetPOBoxCity();
    f.POState = service->GetPOBoxState();
    f.POZip = service->GetPOBoxZip();

    // The destination counts as default when either the stored row or the script block says so.
    f.IsDefault = path.IsDefault || service->GetIsDefault();

    f.TertiaryUrl = o.Url2;
    f.TertiaryField = o.Field2;
    f.MobiUrl = o.MobiUrl;
    f.TertiaryId = o.Content2;
    f.AppLabel = o.AndroidAppDisplayName;

    f.IqueModeTag = mode;
    f.IqueModeText = IqueModes::EditorName(mode);

    // This runs after the last field assignment, so the original record is taken from the fields
    // exactly as loaded.
    o.TakeFields(f);
    o.IqueMode = mode;

    outcome.Loaded = true;
    // the protection reads the flag of the destination just loaded
    outcome.Protected = IsPosInDefaultRange(path.Pos) && f.IsDefault;
    // The parser is handed over only after a complete load. If parsing throws, *read is left
    // untouched.
    if (read)
        *read = std::move(parsed);
    return outcome;
}

TBuiltScript BuildDestinationScript(TDestinationFields& f, TOriginalRecord& o, const QString& keptFrom,
                                    const QString& today)
{
    // what is kept of the script as it was: read first, so that a script
    // that cannot be read changes nothing
    auto old = std::make_unique<TScriptParser>();
    // Parsing can throw TScriptError here, before f or o is touched.
    old->ParseOperationsText(keptFrom);
    return BuildDestinationScriptOverRead(f, o, std::move(old), today);
}

// The old parser is consumed: the steps it keeps are moved out of its list into the new script.
TBuiltScript BuildDestinationScriptOverRead(TDestinationFields& f, TOriginalRecord& o,
                                            std::unique_ptr<TScriptParser> keptFrom, const QString& today)
{
    TScriptParser& old = *keptFrom;

    // The placeholder is written into f itself, so after a save the editor's fields hold it too.
    // For example, an empty password is saved as PlaceholderPassword.
    if (f.Pass.isEmpty())
        f.Pass = PlaceholderPassword;
    // The user name gets the placeholder only when the e-mail is empty as well.
    if (f.UserName.isEmpty() && f.Email.isEmpty())
        f.UserName = PlaceholderPassword;

    TScriptParser parser;
    TServiceInfo* service = parser.ServiceInfo();
    service->SetPanelCount(1);
    service->SetAutoLogin(f.AutoLogin);
    service->SetLoginType(LoginTypeText(f.LoginType));

    // Each step starts from the parser's template for its word. Addresses and second values also
    // use their value as the display name. The returned pointer stays valid because the list owns
    // the step through a unique_ptr.
    const auto add = [&parser](const QString& word, const QString& value, bool withDisplayName,
                               bool enabled = true) -> TOperation* {
        std::unique_ptr<TOperation> op = parser.GetOperationTemplateByName(word);
        op->SetValue(value);
        if (withDisplayName)
            op->SetDisplayName(value);
        op->SetEnabled(enabled);
        parser.OperationList().push_back(std::move(op));
        return parser.OperationList().back().get();
    };

    if (!f.Url.isEmpty())
        add(kWebUrl, f.Url, true);
    if (!f.MobiUrl.isEmpty())
        add(kWebUrlMobi, f.MobiUrl, true);
    // For a login by e-mail, user names come before the e-mail and are disabled when an e-mail is
    // present. For any other login type the e-mail is written after the password instead.
    if (f.LoginType == ltEmail) {
        if (!f.UserName.isEmpty())
            add(kUserName, f.UserName, false, f.Email.isEmpty());
        if (!f.SecondUser.isEmpty())
            add(kUserName, f.SecondUser, true, f.Email.isEmpty());
        if (!f.Email.isEmpty())
            add(kEmailName, f.Email, false);
    } else {
        if (!f.UserName.isEmpty())
            add(kUserName, f.UserName, false);
        if (!f.SecondUser.isEmpty())
            add(kUserName, f.SecondUser, true);
    }
    if (!f.Phone.isEmpty())
        add(kTelPhone, f.Phone, false);

    // Dates are filled in on o, so the editor keeps them for the next save.
    if (o.DateCreated.isEmpty())
        o.DateCreated = today;
    TOperation* pass = add(kPassword, f.Pass, false);
    pass->SetParamValue(ScriptKeys::PwdOptions, o.PwdOptions);
    pass->SetParamValue(ScriptKeys::Expired, o.ExpiredData);
    pass->SetHideValue(f.HidePass);
    pass->SetParamValue(ScriptKeys::DtCreated, o.DateCreated);
    // The previous password is written disabled, right after the current one, which is where
    // LoadDestination looks for it.
    if (!o.LastPwd.isEmpty()) {
        if (o.LastDateCreated.isEmpty())
            o.LastDateCreated = today;
        TOperation* previous = add(kPassword, o.LastPwd, false, false);
        previous->SetParamValue(ScriptKeys::DtCreated, o.LastDateCreated);
    }
    if (f.LoginType != ltEmail && !f.Email.isEmpty())
        add(kEmailName, f.Email, false);
    // A second address is written only after a first one, since the load reads it as the WEBURL
    // that follows the first.
    if (!f.Url.isEmpty() && !f.SecondUrl.isEmpty())
        add(kWebUrl, f.SecondUrl, true);
    // o takes the tertiary values from the fields before writing, so o matches the script just
    // built.
    o.Url2 = f.TertiaryUrl;
    if (!o.Url2.isEmpty())
        add(kWebUrl2, o.Url2, true);
    o.Field2 = f.TertiaryField;
    if (!o.Field2.isEmpty())
        add(kWebField2, o.Field2, true);
    o.Content2 = f.TertiaryId;
    if (!o.Content2.isEmpty())
        add(kContent, o.Content2, true);
    if (!o.AndroidApp.isEmpty()) {
        TOperation* app = add(kAndroidApp, o.AndroidApp, false);
        app->SetDisplayName(o.AndroidAppDisplayName);
    }

    // the steps the editor does not show, in their order
    auto& oldSteps = old.OperationList();
    // Starting at 1 means the first step of the old list is never carried over. Moved entries
    // leave empty pointers in the old list, which is destroyed together with keptFrom.
    for (std::size_t i = 1; i < oldSteps.size(); ++i)
        if (!IsEditorStep(oldSteps[i]->OperationName))
            parser.OperationList().push_back(std::move(oldSteps[i]));

    service->SetEmail(f.Contact.Email2);
    service->SetFirstName(f.Contact.FirstName);
    service->SetMiName(f.Contact.MiName);
    service->SetLastName(f.Contact.LastName);
    service->SetGender(f.Contact.Gender);
    service->SetAddress(f.Contact.Street);
    service->SetCity(f.Contact.City);
    service->SetState(f.Contact.State);
    service->SetZip(f.Contact.Zip);
    service->SetPOBox(f.POBox);
    service->SetPOBoxCity(f.POCity);
    service->SetPOBoxState(f.POState);
    service->SetPOBoxZip(f.POZip);
    service->SetTel(f.Contact.Tel);
    service->SetTel2(f.Contact.Work);
    service->SetTel3(f.Contact.Home);
    service->SetIqueMode(TIqueMode(f.IqueModeTag));
    TBuiltScript built;
    built.GroupId = EditorGroupId(f.GroupId);
    // The position is rounded to the nearest integer, with halves rounded away from zero. For
    // example, 2.5 becomes 3 and 2.4 becomes 2.
    built.Pos = int(std::lround(f.Pos));
    service->SetGroupID(QString::number(built.GroupId));
    service->SetPos(QString::number(built.Pos));
    service->SetIsDefault(f.IsDefault);

    // the keys of the block the editor does not write
    const TParamList& oldKeys = old.ServiceInfo()->ParamsValues();
    // Old keys are written after the editor's own keys, and in their old order.
    for (qsizetype i = 0; i < oldKeys.Count(); ++i)
        if (!IsEditorServiceKey(oldKeys.NameAt(i)))
            service->SetParamValue(oldKeys.NameAt(i), oldKeys.ValueAt(i));

    // UNICKID is an editor key, so the loop above never copies it from the old block. o's identity
    // is used, and a new one is generated only when o has none.
    if (!o.UnickID.isEmpty() && service->GetUnickID().isEmpty())
        service->SetUnickID(o.UnickID);
    if (service->GetUnickID().isEmpty())
        service->SetUnickID(GenerateNewID());

    // The identity and the default flag are read back from the block just written, so the caller
    // gets what the script holds.
    built.UnickID = service->GetUnickID();
    built.IsDefault = service->GetIsDefault();
    built.Text = parser.GetOperationsText();
    return built;
}

} // namespace qm
