/*
 * Builds the script of the default destination and inserts the two default rows that a new user
 * database needs: that destination and the default lock-screen picture. DefaultScript assembles
 * the text step by step with AddStep. InsertDefaultDestination encrypts that text with
 * EncryptStoredScript and writes it into a single RECORDS row. InsertDefaultPicture reads the
 * picture file from the program's folder and hands it to AddRecordToSplashImageTableDB. Failures
 * reach the caller as TSqlError.
 */
#include "core/db/ladder/DefaultContent.h"

#include "core/AppPaths.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/CommaText.h"

#include <QFile>

namespace qm::DefaultContent {
namespace {

// Each step becomes two lines: "COMMAND=" with the command's name, then its parameters joined by
// ToCommaText. Each line ends in one '\n', so the six steps give twelve lines.
void AddStep(QString& text, const char* command, const QStringList& params)
{
    text += QStringLiteral("COMMAND=") + QLatin1String(command) + QLatin1Char('\n');
    text += ToCommaText(params) + QLatin1Char('\n');
}

} // namespace

QString DefaultScript()
{
    const QString site = QString::fromLatin1(ProductWebSite);
    // The same value fills the USERNAME, PASSWORD and EMAILNAME steps.
    const QString placeholder = QStringLiteral("Tryouts9087");
    // WEBURL and WEBURLMOBI share this list, and the site serves as both their display name and
    // their value.
    const QStringList url = {QStringLiteral("ISVISIBLE=1"), QStringLiteral("ENABLED=1"),
                             QStringLiteral("DISPLAYNAME=") + site, QStringLiteral("VALUE=") + site};
    QString text;
    // SERVICEINFO comes first and is neither visible nor enabled. Its UnickID parameter carries
    // the same DefaultDestinationUnickID that the row gets in its UNICKID column, and its
    // ISDEFAULT=0 matches the row's ISDEFAULT column.
    AddStep(text, "SERVICEINFO",
            QStringList{QStringLiteral("ISVISIBLE=0"), QStringLiteral("ENABLED=0"), QStringLiteral("ISBLACKBOX=0"),
                        QStringLiteral("UseDefaultIque=1"), QStringLiteral("IqueMode=10"),
                        QStringLiteral("PanelCount=1"), QStringLiteral("IquePicsToSelect=1"),
                        QStringLiteral("UseMozRepl=0"), QStringLiteral("UseAltIE=0"), QStringLiteral("UseChrome=0"),
                        QStringLiteral("DISPLAYNAME=SERVICEINFO"), QStringLiteral("ISDEFAULT=0"),
                        QStringLiteral("paramGroupID=0"), QStringLiteral("paramPos=1"),
                        QStringLiteral("UnickID=") + QLatin1String(DefaultDestinationUnickID),
                        QStringLiteral("AutoLogin=0"), QStringLiteral("LoginType=default")});
    AddStep(text, "WEBURL", url);
    AddStep(text, "WEBURLMOBI", url);
    AddStep(text, "USERNAME",
            {QStringLiteral("ISVISIBLE=1"), QStringLiteral("ENABLED=1"), QStringLiteral("DISPLAYNAME=User Name"),
             QStringLiteral("VALUE=") + placeholder});
    AddStep(text, "PASSWORD",
            {QStringLiteral("ISVISIBLE=1"), QStringLiteral("ENABLED=1"), QStringLiteral("DISPLAYNAME=Password"),
             QStringLiteral("DTCREATED=09.21.17"), QStringLiteral("HIDEVALUE=0"), QStringLiteral("VALUE=") + placeholder});
    AddStep(text, "EMAILNAME",
            {QStringLiteral("ISVISIBLE=1"), QStringLiteral("ENABLED=1"), QStringLiteral("DISPLAYNAME=Email"),
             QStringLiteral("VALUE=") + placeholder});
    return text;
}

void InsertDefaultDestination(TSqliteConnection& db, double now)
{
    // The script is kept encrypted in both columns: no clear copy is stored.
    const TStoredScript stored = EncryptStoredScript(DefaultScript());
    // EXPIREDATA, ISDELETED, GROUPID, ISMANUAL and ISDEFAULT are written as the literal 0, and POS
    // as 1. Only the named parameters are bound.
    auto st = db.Prepare(QStringLiteral(
        "INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, LASTUPDATED, "
        "EXPIREDATA, ISDELETED, GROUPID, ISMANUAL, ISDEFAULT, POS, UNICKID) VALUES (:NAME, :COMMENT, :COMMANDTEXT, "
        ":COMMANDTEXT2, :CT2ENCRYPTED, :DATECREATED, :LASTUPDATED, 0, 0, 0, 0, 0, 1, :UNICKID)"));
    // The single value now fills both DATECREATED and LASTUPDATED, so a new row shows it was never
    // changed after it was created.
    st.BindText(QStringLiteral("NAME"), QString::fromLatin1(DefaultDestinationName))
        .BindText(QStringLiteral("COMMENT"), QString(""))
        .BindText(QStringLiteral("COMMANDTEXT"), stored.CommandText)
        .BindText(QStringLiteral("COMMANDTEXT2"), stored.CommandText2)
        .BindInt(QStringLiteral("CT2ENCRYPTED"), stored.CT2Encrypted)
        .BindDouble(QStringLiteral("DATECREATED"), now)
        .BindDouble(QStringLiteral("LASTUPDATED"), now)
        .BindText(QStringLiteral("UNICKID"), QString::fromLatin1(DefaultDestinationUnickID));
    st.Execute();
}

QString DefaultPicturePath() { return AppPaths::ProgramFile(QStringLiteral("images/defsplash/def1.png")); }

void InsertDefaultPicture(TSqliteConnection& db)
{
    // If the file cannot be opened, the function throws before any row is written. The message
    // carries both the path and Qt's error text.
    QFile picture(DefaultPicturePath());
    if (!picture.open(QIODevice::ReadOnly))
        throw TSqlError(QStringLiteral("cannot read the default lock-screen picture %1: %2")
                            .arg(picture.fileName(), picture.errorString()));
    AddRecordToSplashImageTableDB(db, &picture, QString(""), QStringLiteral("def"), QStringLiteral("def1"), 3);
}

} // namespace qm::DefaultContent
