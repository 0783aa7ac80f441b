/*
 * Replaces the editor's two static hooks for the length of each test. Ask records every question
 * in Questions and answers with the next queued entry of Answers, or 7 (No) once the queue is
 * empty. RunModal records each dialog's object name in Shown and returns OnModal's result when one
 * is set, else ShownResult. Edit and New each put a path record into Model::CurrentPath before
 * building the form, then show the form and flush events, so the form opens as the editor of a
 * stored or a new destination. The remaining helpers read the vault back, decrypting the stored
 * script, and RefuseRecordWrites makes every write to RECORDS fail.
 */
#pragma once
// The destination editor over a real vault: the questions it asks answered
// from a list, the windows it shows over itself recorded (or driven by a
// handler) instead of run, the keystroke sender recording.
#include "../cards/CardWindowsFixture.h"
#include "core/model/PathRecord.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "records/editor/RecordEditorForm.h"

#include <QDialog>
#include <QSpinBox>

namespace qm::test {

class TEditorTest : public TCardWindowsTest {
protected:
    void SetUp() override
    {
        TCardWindowsTest::SetUp();
        // The originals are kept here and put back in TearDown, before the base teardown, so no
        // later test runs with hooks that capture this fixture.
        FAsk = TRecordEditorForm::Ask;
        FRun = TRecordEditorForm::RunModal;
        TRecordEditorForm::Ask = [this](QWidget*, const QString& text) {
            Questions << text;
            return Answers.isEmpty() ? 7 : Answers.takeFirst();
        };
        TRecordEditorForm::RunModal = [this](QDialog* form) {
            Shown << form->objectName();
            if (OnModal)
                return OnModal(form);
            return ShownResult;
        };
    }
    void TearDown() override
    {
        TRecordEditorForm::Ask = FAsk;
        TRecordEditorForm::RunModal = FRun;
        TCardWindowsTest::TearDown();
    }

    // The editor over a stored destination (emEdit), loaded and shown.
    TRecordEditorForm* Edit(const TDest& d, int* id = nullptr)
    {
        const int rowId = Add(d);
        if (id)
            *id = rowId;
        TPathRecord p;
        p.Id = rowId;
        p.Name = d.Name;
        p.Command = ScriptOf(d);
        p.Pos = d.Pos;
        p.GroupID = d.Group;
        p.IsManual = true;
        // Gives each loaded destination a UnickID built from its name, for example ID-Mail for
        // Sample.
        p.UnickID = QStringLiteral("ID-") + d.Name;
        Model::CurrentPath() = p;
        auto* form = new TRecordEditorForm;
        form->SetEditMode(emEdit);
        // A script that fails to parse fails the test here, yet the form is still returned.
        EXPECT_TRUE(form->ParseScript());
        form->show();
        Flush();
        return form;
    }
    // The editor of a new destination, as the main window opens it.
    TRecordEditorForm* New(int group = 0, int pos = 1)
    {
        TPathRecord p;
        p.IsNew = true;
        p.IsManual = true;
        p.Pos = pos;
        p.GroupID = group;
        Model::CurrentPath() = p;
        auto* form = new TRecordEditorForm;
        form->SetEditMode(emNew);
        // The position box and the group are set on the form as well as in the path record.
        form->PosSB()->setValue(pos);
        form->SetGroupID(group);
        form->show();
        Flush();
        return form;
    }
    // The stored script of a row, in clear.
    QString StoredScript(int id)
    {
        auto st = Db().Prepare(QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
        st.BindInt(QStringLiteral("ID"), id);
        // A missing row gives an empty script.
        if (!st.Next())
            return {};
        return DecryptStoredScript(st.Text(0), st.Text(1), st.Int(2));
    }
    QString StoredStep(int id, const char* word)
    {
        TScriptParser p;
        p.ParseOperationsText(StoredScript(id));
        const TOperation* op = p.GetFirstOperationByName(QLatin1String(word), true);
        // Gives an empty string when the script has no such step.
        return op ? op->GetValue() : QString();
    }
    int RecordCount() { return Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(); }
    bool Updated(int id)
    {
        return Db()
                   .QueryValue(QStringLiteral("SELECT LASTUPDATED FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
                   .toDouble() != 45000;
    }
    void RefuseRecordWrites()
    {
        // Tests drop these triggers by their names refuse_INSERT, refuse_UPDATE and refuse_DELETE.
        // CREATE TRIGGER fails for a name that already exists, so the triggers must be dropped
        // before this is called again.
        for (const char* what : {"INSERT", "UPDATE", "DELETE"})
            Db().Exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON RECORDS BEGIN "
                                     "SELECT RAISE(ABORT, 'destinations are read-only here'); END")
                          .arg(QLatin1String(what)));
    }

    std::function<int(QDialog*)> OnModal; // drives a window the editor shows
    TDest Sample = TDest(QStringLiteral("Mail"), 2, 3, im33New, QStringLiteral("https://mail.example.org/"))
                       .WithUser(QStringLiteral("sam"))
                       .WithPass(QStringLiteral("Secret-1"))
                       .WithEmail(QStringLiteral("sam@example.org"));

private:
    std::function<int(QWidget*, const QString&)> FAsk;
    std::function<int(QDialog*)> FRun;
};

} // namespace qm::test
