/*
 * Sets up the shared fixture for the records-form tests. TDest describes a destination, ScriptOf
 * turns it into script text through TScriptParser, and TRecordsTest::Add encrypts that text and
 * inserts it as a RECORDS row. SetUp installs recording fakes for the challenge runner, in-app
 * browser, record editor and partner content. Each fake writes into a state struct held by the
 * fixture, so tests can read back what the form asked for. TearDown deletes leftover top-level
 * windows before unhooking those fakes and shutting the data module down. OpenForm shows a form
 * and then runs its start-up step by advancing the manual clock.
 */
#pragma once
// A running data module over a fresh vault, the manual clock, a challenge
// with a fixed outcome, a recording browser and editor, and an error sink.
#include "QtText.h"
#include "Screenshot.h"
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/services/HttpEndpointService.h"
#include "core/db/SqliteConnection.h"
#include "core/model/Model.h"
#include "core/model/StoredScript.h"
#include "core/cipher/TextCipher.h"
#include "core/script/ScriptParser.h"
#include "core/services/InAppBrowserService.h"
#include "core/services/PartnerContentService.h"
#include "core/ui/ManualUiClock.h"
#include "records/main/RecordEditorSeam.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace qm::test {

// What a destination's script holds.
struct TDest {
    // Only Name, Group, Pos, Mode and Url are set here. The With* setters return *this, so further
    // steps chain onto a temporary, as in Add(TDest(...).WithPass(...)).
    TDest(const QString& name, int group, int pos, TIqueMode mode = imDef, const QString& url = {})
        : Name(name), Group(group), Pos(pos), Mode(mode), Url(url)
    {
    }
    TDest& WithUrl2(const QString& v) { Url2 = v; return *this; }
    // The value is kept either way; enabled only becomes the USERNAME operation's enabled flag in
    // ScriptOf.
    TDest& WithUser(const QString& v, bool enabled = true) { User = v; UserEnabled = enabled; return *this; }
    // ScriptOf writes the Expired parameter only when both Pass and expired are non-empty, so an
    // empty expired leaves the PASSWORD step without it.
    TDest& WithPass(const QString& v, const QString& expired = {}) { Pass = v; Expired = expired; return *this; }
    TDest& WithEmail(const QString& v) { Email = v; return *this; }
    TDest& WithTel(const QString& v) { Tel = v; return *this; }
    TDest& WithContent(const QString& v) { Content = v; return *this; }
    TDest& WithSignIn(bool autoLogin, const QString& loginType) { AutoLogin = autoLogin; LoginType = loginType; return *this; }

    QString Name;
    int Group = 0;
    int Pos = 0;
    TIqueMode Mode = imDef;
    QString Url;
    QString Url2;
    QString User;
    bool UserEnabled = true;
    QString Pass;
    QString Email;
    QString Tel;
    QString Content;
    QString Expired; // EXPIRED of the password step (a day number as text)
    bool AutoLogin = false;
    QString LoginType;
    // The text AUTO makes ScriptOf leave the service's identity untouched; any other value is
    // passed to SetUnickID.
    QString UnickID = QStringLiteral("AUTO");
};

// Empty fields add no operation. Operations always come out in the fixed order WEBURL, WEBURL,
// USERNAME, PASSWORD, EMAILNAME, TELPHONE, CONTENT, whatever order the With* calls were made in.
inline QString ScriptOf(const TDest& d)
{
    TScriptParser parser;
    TServiceInfo* service = parser.ServiceInfo();
    service->SetIqueMode(d.Mode);
    service->SetAutoLogin(d.AutoLogin);
    if (!d.LoginType.isEmpty())
        service->SetLoginType(d.LoginType);
    if (d.UnickID != QLatin1String("AUTO"))
        service->SetUnickID(d.UnickID);
    // Each operation starts from the parser's template for that word and then takes the value and
    // enabled flag. The pointer it returns is used only to set the PASSWORD step's parameter.
    const auto add = [&parser](const char* word, const QString& value, bool enabled = true) {
        auto op = parser.GetOperationTemplateByName(QLatin1String(word));
        op->SetValue(value);
        op->SetEnabled(enabled);
        parser.OperationList().push_back(std::move(op));
        return parser.OperationList().back().get();
    };
    if (!d.Url.isEmpty())
        add("WEBURL", d.Url);
    if (!d.Url2.isEmpty())
        add("WEBURL", d.Url2);
    if (!d.User.isEmpty())
        add("USERNAME", d.User, d.UserEnabled);
    if (!d.Pass.isEmpty()) {
        TOperation* pass = add("PASSWORD", d.Pass);
        if (!d.Expired.isEmpty())
            pass->SetParamValue(ScriptKeys::Expired, d.Expired);
    }
    if (!d.Email.isEmpty())
        add("EMAILNAME", d.Email);
    if (!d.Tel.isEmpty())
        add("TELPHONE", d.Tel);
    if (!d.Content.isEmpty())
        add("CONTENT", d.Content);
    return parser.GetOperationsText();
}

// Makes a destination's script unreadable: encrypted under another pass
// phrase, with no second copy.
inline void Damage(TSqliteConnection& db, int id)
{
    // Only the row with this ID changes, and NAME, GROUPID and POS stay as they were, so the
    // destination is still listed at its place.
    db.Exec(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :CT, COMMANDTEXT2 = '', CT2ENCRYPTED = 1 WHERE ID = :ID"),
            {{QStringLiteral("CT"), EncryptText(QString(300, QLatin1Char('x')), QStringLiteral("another phrase"))},
             {QStringLiteral("ID"), id}});
}

// A challenge with a fixed outcome; records the layout each call asked for.
class TFixedRunner final : public IChallengeRunner {
public:
    // One entry is pushed per Run call, before the outcome is reported, so each entry shows the
    // settings in force while the challenge ran.
    struct TCall {
        int CountMode = 0;
        int UserImageCount = 0;
        bool ShowAfterUnlockForm = false;
        // Run always fills this from the data module, so recorded calls never keep the default -2.
        int LaunchedDuring = -2; // CurrentChromeScript.ID while the challenge ran
    };
    struct TState {
        bool Pass = true;
        std::vector<TCall> Calls;
    };
    explicit TFixedRunner(TState& state) : FState(state) {}
    // Calls onResult synchronously with FState.Pass, so the form carries on inside this call. The
    // widget argument is ignored.
    void Run(QWidget*, std::function<void(bool)> onResult) override
    {
        TCall call{int(Model::CurrentSettings.CountMode), Model::CurrentSettings.UserImageCount,
                   Model::ShowAfterUnlockForm, TMainDM::Instance()->CurrentChromeScript.ID.load()};
        FState.Calls.push_back(call);
        onResult(FState.Pass);
    }
    int ShowPartnerPicture(QWidget*, const TSplashContent&) override { return 1; }

private:
    TState& FState;
};

// Records what was handed to the browser; shows nothing.
class TRecordingBrowser final : public IInAppBrowserService {
public:
    // Prepare sets Exists and Values, and ShowModal copies Values into Shown and then frees. Each
    // Prepare therefore allows at most one recorded showing.
    struct TState {
        std::vector<TBrowserValues> Shown;
        int Prepared = 0;
        int Freed = 0;
        bool Exists = false;
        TBrowserValues Values;
    };
    explicit TRecordingBrowser(TState& state) : FState(state) {}
    bool Exists() const override { return FState.Exists; }
    void Prepare(const TBrowserValues& values) override
    {
        ++FState.Prepared;
        FState.Exists = true;
        FState.Values = values;
    }
    TBrowserValues Values() const override { return FState.Values; }
    // Without a prior Prepare it returns 0 and records nothing; otherwise it records, frees and
    // returns 2.
    int ShowModal(QWidget*) override
    {
        if (!FState.Exists)
            return 0;
        FState.Shown.push_back(FState.Values);
        Free();
        return 2;
    }
    // Freed counts only frees of an existing browser, so a repeated Free is not counted twice.
    void Free() override
    {
        if (FState.Exists)
            ++FState.Freed;
        FState.Exists = false;
    }
    bool IsKeyboardShown() const override { return false; }

private:
    TState& FState;
};

// An endpoint that only remembers whether it was switched on.
class TSwitchOnlyEndpoint final : public IHttpEndpoint {
public:
    void SetActive(bool active) override { FActive = active; }
    bool IsActive() const override { return FActive; }

private:
    bool FActive = false;
};

// Records the editor's requests and Model::CurrentPath at that moment.
class TRecordingEditor final : public IRecordEditor {
public:
    struct TState {
        std::vector<TRecordEditorRequest> Requests;
        std::vector<TPathRecord> Paths;
    };
    explicit TRecordingEditor(TState& state) : FState(state) {}
    // Records Model::CurrentPath at call time, which shows the record the form set up for the
    // editor. Always returns 1.
    int ShowEditor(QWidget*, const TRecordEditorRequest& request) override
    {
        FState.Requests.push_back(request);
        FState.Paths.push_back(Model::CurrentPath());
        return 1;
    }

private:
    TState& FState;
};

// Partner content whose rotation records the codes asked for.
class TRecordingPartners final : public IPartnerContentService {
public:
    QStringList Rotated;
    // The returned splash carries the code as its partner name, so a test can tell which code was
    // used.
    TSplashContent LoadAndRotateSplashImages(const QString& code) override
    {
        Rotated << code;
        TSplashContent c;
        c.PartnerNameText = code;
        return c;
    }
    QString GetLastDateSplashimagesDownloadFromDB() override { return {}; }
    QString GetPartnerCodeFromDB() override { return {}; }
    QStringList GetPartnersFromDB(int) override { return {}; }
    // Calls onFinish before returning, so any update counts as finished at once.
    void StartUpdate(const QStringList&, std::function<void()> onFinish, bool) override { onFinish(); }
};

class TRecordsTest : public TTempHomeTest {
protected:
    // RECORDS is emptied only after DataModuleCreate, because creating a new vault adds a welcome
    // destination.
    void SetUp() override
    {
        Home.WriteLibrary(4);
        SetUiClock(&Clock);
        // A failed ASSERT returns from SetUp, so the hooks below are not installed.
        ASSERT_TRUE(DM.DataModuleCreate());
        Model::LibraryManager().LoadUserSplashScreenSettings();
        SetChallengeRunner(std::make_unique<TFixedRunner>(Runner));
        SetInAppBrowserService(std::make_unique<TRecordingBrowser>(Browser));
        SetRecordEditor(std::make_unique<TRecordingEditor>(Editor));
        auto partners = std::make_unique<TRecordingPartners>();
        Partners = partners.get();
        SetPartnerContentService(std::move(partners));
        // Every error message is collected in Errors, so tests can count and print them.
        SetErrorMessageSink([this](const QString& text) { Errors << text; });
        Db().Exec(QStringLiteral("DELETE FROM RECORDS")); // the welcome destination of a new vault
        // enough own faces that the main window starts without its hint and start screen
        GiveOwnFaces(12);
    }
    // Makes the vault hold n own faces and the library know them.
    void GiveOwnFaces(int n)
    {
        // Only IMGTYPE 0 rows are removed. Each inserted face gets its own DATECREATED (45000 + i)
        // and UNICKID (FACE0, FACE1, ...).
        Db().Exec(QStringLiteral("DELETE FROM USERIMAGE WHERE IMGTYPE = 0"));
        for (int i = 0; i < n; ++i)
            Db().Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, UNICKID) "
                                     "VALUES (X'00', 0, '', :D, 0, '', :U)"),
                      {{QStringLiteral("D"), 45000 + i}, {QStringLiteral("U"), QStringLiteral("FACE%1").arg(i)}});
        // Reloads so the library manager sees the new faces and not what it loaded earlier.
        Model::LibraryManager().LoadPersonalAndCommunityFromDB();
    }
    void TearDown() override
    {
        // Each window is held by a QPointer. Deleting one top-level widget can delete others, and
        // a deleted one then reads as null, which delete ignores.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (auto& w : windows)
            delete w.data();
        // The hooks are unset only after the windows are deleted, so windows closing during
        // deletion still find the fakes installed.
        SetErrorMessageSink({});
        SetChallengeRunner(nullptr);
        SetInAppBrowserService(nullptr);
        SetRecordEditor(nullptr);
        SetPartnerContentService(nullptr);
        Model::FreeLibraryManager();
        SetUiClock(nullptr);
        DM.BeforeExit();
    }

    TSqliteConnection& Db() { return DM.UserDB(); }

    // The main window as the start-up chain shows it, its start-up run.
    template <class TForm>
    TForm* OpenForm()
    {
        // The fixture does not keep the form; TearDown deletes it along with the other top-level
        // windows.
        auto* form = new TForm;
        form->show();
        Flush();
        // The first Flush lets show() start the form's show timer, and advancing by exactly
        // ShowIntervalMs fires it; one millisecond less would leave the list unread.
        Clock.Advance(TForm::ShowIntervalMs); // the start-up step
        Flush();
        return form;
    }

    int Add(const TDest& d)
    {
        // Both stored copies go into the row. UNICKID is "ID-" plus the name, so two destinations
        // with the same name share one.
        const TStoredScript stored = EncryptStoredScript(ScriptOf(d));
        Db().Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, ISDEFAULT, ISMANUAL, COMMANDTEXT, "
                                 "COMMANDTEXT2, CT2ENCRYPTED, UNICKID, LASTUPDATED) VALUES (:NAME, :GROUPID, :POS, 0, 1, "
                                 ":CT, :CT2, 1, :U, 45000)"),
                  {{QStringLiteral("NAME"), d.Name},
                   {QStringLiteral("GROUPID"), d.Group},
                   {QStringLiteral("POS"), d.Pos},
                   {QStringLiteral("CT"), stored.CommandText},
                   {QStringLiteral("CT2"), stored.CommandText2},
                   {QStringLiteral("U"), QStringLiteral("ID-") + d.Name}});
        // Returns the new row's ID, which tests use to read, damage or compare the row.
        return int(Db().LastInsertRowId());
    }
    double DateOpened(int id)
    {
        // A NULL DATEOPENED or a missing row converts to 0, which tests read as not opened.
        return Db()
            .QueryValue(QStringLiteral("SELECT DATEOPENED FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
            .toDouble();
    }
    static void Flush()
    {
        // processEvents does not run deferred deletes, so objects passed to deleteLater are only
        // destroyed by the second call.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are destroyed in reverse order, so DM outlives the clock and the fake states;
    // TearDown has already unhooked them by then.
    TMainDM DM;
    TManualUiClock Clock;
    TFixedRunner::TState Runner;
    TRecordingBrowser::TState Browser;
    TRecordingEditor::TState Editor;
    // The service itself was handed over as a unique_ptr in SetUp; this pointer is used only to
    // read Rotated.
    TRecordingPartners* Partners = nullptr;
    QStringList Errors;
};

} // namespace qm::test
