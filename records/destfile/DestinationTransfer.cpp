/*
 * Masks and restores the credential steps of a script, names the kinds of value Windows-1252 would
 * damage, and moves destinations in and out. TDestinationExportFile keeps one wrapped file in a
 * private temporary folder, which it deletes on Remove, on a new Write and on destruction.
 * ReadImportFile requires a non-empty archive under the single-destination password, reads it
 * through ReadDestinationFile, then parses the service block.
 */
#include "records/destfile/DestinationTransfer.h"

#include "core/AppSettings.h"
#include "core/files/TempFolders.h"
#include "core/script/ScriptError.h"
#include "core/script/ScriptParser.h"
#include "core/text/TextHelpers.h"
#include "core/text/Windows1252.h"
#include "core/zip/Zip.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace qm {
namespace {

void SetTransferReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

// The step types whose values count as credentials, shared by masking and restoring so both touch
// the same steps.
bool Masked(TOperationType type)
{
    switch (type) {
    case otUserName:
    case otPassword:
    case otCustomText:
    case otEmail:
    case otTel: return true;
    default: return false;
    }
}

QString ValueKind(TOperationType type)
{
    switch (type) {
    case otUserName: return QStringLiteral("user name");
    case otPassword: return QStringLiteral("password");
    case otCustomText: return QStringLiteral("custom text");
    case otEmail: return QStringLiteral("e-mail");
    case otTel: return QStringLiteral("telephone");
    case otURL:
    case otURL2:
    case otURLMOBI: return QStringLiteral("web address");
    case otServiceInfo: return QStringLiteral("contact details and notes");
    default: return QStringLiteral("other steps");
    }
}

bool Survives(const QString& text)
{
    QString lost;
    // Encode fills lost with the characters it could not hold; none lost means the text
    // round-trips.
    Windows1252::Encode(text, &lost);
    return lost.isEmpty();
}

} // namespace

QString MaskCredentials(const QString& script)
{
    TScriptParser parser;
    parser.ParseOperationsText(script);
    for (const auto& op : parser.OperationList())
        if (Masked(op->OperationType()))
            op->SetValue(PlaceholderPassword);
    return parser.GetOperationsText();
}

QString RestoreMaskedValues(const QString& script, const QString& from)
{
    TScriptParser source;
    source.ParseOperationsText(from);
    TScriptParser parser;
    parser.ParseOperationsText(script);
    QHash<QString, int> seen; // steps of each command word passed so far
    for (const auto& op : parser.OperationList()) {
        // k counts every step of this command word, masked or not, so the third such step (k = 2)
        // takes the value of the third such step in from.
        const int k = seen[op->OperationName]++;
        // A value edited since masking is kept; only the placeholder itself is refilled.
        if (!Masked(op->OperationType()) || op->GetValue() != PlaceholderPassword)
            continue;
        int n = 0;
        for (const auto& own : source.OperationList())
            if (own->OperationName == op->OperationName && n++ == k) {
                op->SetValue(own->GetValue());
                break;
            }
    }
    return parser.GetOperationsText();
}

QString ExportFileName(const QString& name)
{
    QString base = TrimSpecialSymbols(name.trimmed(), QStringLiteral("_"));
    // no folder parts and no hidden or empty names
    base.replace(QChar(0), QLatin1Char('_'));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("destination");
    return base + QStringLiteral(".qid");
}

QStringList ValuesLosingCharacters(const QString& name, const QString& script)
{
    QStringList kinds;
    const auto add = [&kinds](const QString& kind) {
        if (!kinds.contains(kind))
            kinds << kind;
    };
    if (!Survives(name))
        add(QStringLiteral("name"));
    // When the whole script survives, no step can lose characters, so parsing is skipped.
    if (Survives(script))
        return kinds;
    TScriptParser parser;
    try {
        parser.ParseOperationsText(script);
    } catch (const TScriptError&) {
        // An unparsable script cannot be split into steps, so its loss is reported only as other
        // steps.
        add(QStringLiteral("other steps"));
        return kinds;
    }
    for (const auto& op : parser.OperationList()) {
        const TParamList& params = op->ParamsValues();
        for (qsizetype i = 0; i < params.Count(); ++i)
            if (!Survives(params.ValueAt(i)) || !Survives(params.NameAt(i))) {
                add(ValueKind(op->OperationType()));
                break;
            }
    }
    // The script lost characters yet no parameter did, so the loss lies elsewhere in its text.
    if (kinds.isEmpty())
        add(QStringLiteral("other steps"));
    return kinds;
}

// ---- export ---------------------------------------------------------------------------------

TDestinationExportFile::TDestinationExportFile() = default;

TDestinationExportFile::~TDestinationExportFile() { Remove(); }

void TDestinationExportFile::Remove()
{
    FDir.reset(); // removes the folder with what is in it
    FPath.clear();
}

bool TDestinationExportFile::Write(const QString& name, const QString& script, QString* error)
{
    // Any earlier export goes first, even when this write then fails.
    Remove();
    // Held locally until the write succeeds: every early return destroys it, and the folder with
    // it.
    auto dir = std::make_unique<TTempFolder>(QStringLiteral("export"));
    if (!dir->IsValid()) {
        SetTransferReason(error, QStringLiteral("no private folder could be made in %1").arg(QDir::tempPath()));
        return false;
    }
    QFile::setPermissions(dir->Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = dir->FilePath(ExportFileName(name));
    QString reason;
    if (!WriteDestinationFile(path, name, script, true, &reason)) {
        SetTransferReason(error, reason);
        return false; // the folder goes with whatever was begun in it
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Ownership passes to the object only after success, so FilePath stays empty after any
    // failure.
    FDir = std::move(dir);
    FPath = path;
    return true;
}

// ---- import ---------------------------------------------------------------------------------

TImportOutcome ReadImportFile(const QString& path, TImportedDestination& out, QString* reason)
{
    if (!QFile::exists(path)) {
        SetTransferReason(reason, QStringLiteral("the file does not exist"));
        return ioMissing;
    }
    {
        TZip zip = TZip::CreateUnzipper();
        zip.CanLogging = false;
        // Logging stays off while probing whether the file is an archive under the password.
        const bool opened = TZip::IsValid(path, false) && zip.Open(path, AppSettings::SingleDestinationPassword());
        const bool hasEntry = opened && !zip.FileList().isEmpty();
        // Closed again here because ReadDestinationFile opens the file itself.
        if (opened)
            zip.Close();
        // ReadDestinationFile would also accept plain bytes; this check makes import take only a
        // non-empty archive.
        if (!hasEntry) {
            SetTransferReason(reason, opened ? QStringLiteral("the archive is empty") : QStringLiteral("no archive"));
            return ioUnableImport;
        }
    }
    TDestinationFileContent content;
    QString why;
    switch (ReadDestinationFile(path, content, &why)) {
    case dfrOk: break;
    case dfrMissing: SetTransferReason(reason, why); return ioMissing;
    case dfrMalformed: SetTransferReason(reason, why); return ioUnreadable;
    case dfrTooLarge: SetTransferReason(reason, why); return ioTooLarge;
    default: SetTransferReason(reason, why); return ioUnableImport;
    }
    // Filled in a local copy so out is left untouched on every failure.
    TImportedDestination read;
    read.Name = content.Name;
    read.Script = content.Script;
    try {
        TScriptParser parser;
        parser.ParseOperationsText(content.Script);
        TServiceInfo* service = parser.ServiceInfo();
        if (!service->GetGroupID().isEmpty()) {
            bool groupOk = false;
            bool posOk = false;
            // Both numbers are trimmed first: " 12 " gives 12, while "12a" or an empty position
            // refuses the import.
            read.GroupID = service->GetGroupID().trimmed().toInt(&groupOk);
            read.Pos = service->GetPos().trimmed().toInt(&posOk);
            if (!groupOk || !posOk) {
                SetTransferReason(reason, QStringLiteral("the group or position of the destination is not a number"));
                return ioUnreadable;
            }
            read.HasGroup = true;
            read.IsDefault = service->GetIsDefault();
        }
    } catch (const TScriptLimitError& e) {
        SetTransferReason(reason, e.Message());
        return ioTooLarge;
    } catch (const std::exception& e) {
        SetTransferReason(reason, QString::fromUtf8(e.what()));
        return ioUnreadable;
    }
    out = read;
    return ioOk;
}

} // namespace qm
