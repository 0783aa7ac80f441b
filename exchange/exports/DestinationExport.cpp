/*
 * Exports the stored destinations (all of them, or one group) either as a password-protected .qmb
 * zip of one .qid file per destination, or as one TXT, CSV, HTML or XML file. Export loads the
 * records and numbers them, then the chosen writer runs ForEachWritten. That helper skips
 * destinations without a script and parses each one's script again after PrepareScript has shaped
 * it for the format. PrepareScript writes the group and position for every format but TXT, can
 * clear one URL step, and masks sensitive values unless critical data is included. Text outputs
 * are encoded as Windows-1252 except XML, which is UTF-8, and file names come from a timestamp of
 * the clock that can be injected.
 */
#include "exchange/exports/DestinationExport.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"
#include "core/files/FileRoutines.h"
#include "core/model/RecordsManager.h"
#include "core/script/ScriptParser.h"
#include "core/text/Windows1252.h"
#include "core/text/TextHelpers.h"
#include "core/zip/Zip.h"
#include "exchange/content/LatinFolding.h"
#include "records/destfile/DestinationFile.h"

#include <QSaveFile>
#include <QSet>
#include <QStringList>

namespace qm {
namespace {

// Every line the text formats write ends with CR LF.
const QString kCrLf = QStringLiteral("\r\n");

// The thirteen personal fields of the service block, with their labels
// (TXT, CSV, HTML) and element names (XML), in the order the exports
// write them.
struct TField {
    // A reference to the ServiceKeys string, not a copy of it.
    const QString& Key;
    const char* Label;
    const char* Element;
};
// Built on the first call; the order of the list is the order in which all four text formats write
// the fields.
const QList<TField>& PersonalFields()
{
    static const QList<TField> fields{
        {ServiceKeys::paramEmail, "Email:", "mail"},
        {ServiceKeys::paramFirstName, "First Name:", "first_name"},
        {ServiceKeys::paramLastName, "Last Name:", "last_name"},
        {ServiceKeys::paramMiName, "Middle Name:", "middle_name"},
        {ServiceKeys::paramAddress, "Address:", "address"},
        {ServiceKeys::paramCity, "City:", "city"},
        {ServiceKeys::paramState, "State:", "state"},
        {ServiceKeys::paramZip, "Zip:", "zip"},
        {ServiceKeys::paramPOBox, "PO Box:", "po_box"},
        {ServiceKeys::paramPOBoxCity, "PO Box City:", "po_box_city"},
        {ServiceKeys::paramPOBoxState, "PO Box State:", "po_box_state"},
        {ServiceKeys::paramPOBoxZip, "PO Box Zip:", "po_box_zip"},
        {ServiceKeys::paramTel, "Tel:", "tel"},
    };
    return fields;
}

// The steps the text formats list (TXT without telephones).
bool IsListed(TOperationType type, bool txt)
{
    switch (type) {
    case otCustomText:
    case otUserName:
    case otEmail:
    case otURL:
    case otPassword:
        return true;
    case otTel:
        return !txt;
    default:
        return false;
    }
}

// The kinds whose values read as the placeholder without critical data.
bool IsMasked(TOperationType type, bool textFormat)
{
    switch (type) {
    case otCustomText:
    case otUserName:
    case otEmail:
    case otTel:
    case otPassword:
        return true;
    case otURL:
        return textFormat;
    default:
        return false;
    }
}

// Given `a<b & "c"` it returns `a&lt;b &amp; &quot;c&quot;`; the apostrophe uses a numeric
// reference.
QString HtmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

// Entities for the five characters; characters XML 1.0 does not allow are
// dropped; a CR is written as a reference, which a parser keeps (a bare CR
// would be read as a line end).
QString XmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += text.at(i);
                out += text.at(++i);
            }
            continue; // an unpaired surrogate is no character
        }
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            continue;
        switch (c) {
        case '&': out += QStringLiteral("&amp;"); continue;
        case '<': out += QStringLiteral("&lt;"); continue;
        case '>': out += QStringLiteral("&gt;"); continue;
        case '"': out += QStringLiteral("&quot;"); continue;
        case '\'': out += QStringLiteral("&apos;"); continue;
        case '\r': out += QStringLiteral("&#13;"); continue;
        case '\t':
        case '\n': out += QChar(c); continue;
        default:
            if (c < 0x20)
                continue;
            out += QChar(c);
        }
    }
    return out;
}

// One CSV field (label and value) with its ";". Spreadsheets run a cell
// that starts with "=", "+", "-" or "@" (or a tab or CR) as a formula. The
// file's own cells start with their labels; a spreadsheet that splits at
// commas instead starts a cell after every comma. Wherever a cell may start
// with such a character, it gets a leading apostrophe, as exports commonly
// do.
QString CsvField(const QString& label, const QString& value)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    QString field;
    const QString raw = label + value;
    field.reserve(raw.size());
    bool cellStart = true;
    for (const QChar c : raw) {
        if (cellStart && c != QLatin1Char(' ') && kFormulaStarts.contains(c))
            field += QLatin1Char('\'');
        if (c != QLatin1Char(' '))
            cellStart = false;
        if (c == QLatin1Char(','))
            cellStart = true;
        field += c;
    }
    // A field holding a semicolon, quote, CR or LF is quoted as a whole, with inner quotes
    // doubled: a"b becomes "a""b".
    if (field.contains(QLatin1Char(';')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\r'))
        || field.contains(QLatin1Char('\n'))) {
        field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field + QLatin1Char(';');
}

// The labels and element names are plain ASCII literals, read as Latin-1.
QString L(const char* text) { return QString::fromLatin1(text); }

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves any old file untouched. The new file is readable and writable by its owner alone, and
// error must point to a string.
bool WriteFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

// An unknown group id gives an empty name.
QString GroupName(const QHash<int, QString>& groups, int id) { return groups.value(id); }

// Runs write(record, parser, service, first) for every row with a script, in
// order, with its script prepared for the format.
template <class TWrite>
void ForEachWritten(const QList<TExportRow>& rows, const TExportSettings& settings, TImpExpMode format, TWrite write)
{
    bool first = true;
    for (const TExportRow& row : rows) {
        const TPathRecord& rec = row.Record;
        if (rec.Command.isEmpty())
            continue;
        TScriptParser parser;
        parser.ParseOperationsText(TDestinationExport::PrepareScript(rec, settings, format));
        write(row, parser, *parser.GetServiceInfo(), first);
        first = false;
    }
}

} // namespace

// The clock may be empty, in which case Now falls back to the system time.
TDestinationExport::TDestinationExport(TSqliteConnection& db, TClock clock) : FDb(db), FClock(std::move(clock)) {}

QDateTime TDestinationExport::Now() const { return FClock ? FClock() : QDateTime::currentDateTime(); }

// Twelve digits, two for each field from year to second, so two exports in the same second get the
// same stamp.
QString TDestinationExport::Stamp(const QDateTime& at) { return at.toString(QStringLiteral("yyMMddHHmmss")); }

// A negative group takes every record. Number counts the kept records from 1 and includes records
// without a script, so numbers in the HTML ids can skip.
QList<TExportRow> TDestinationExport::LoadRows(int group)
{
    TRecordsManager records;
    records.LoadFromDB(true, FDb);
    QList<TExportRow> rows;
    int number = 0;
    for (const auto& rec : records.RecordsList()) {
        if (group >= 0 && rec->GroupID != group)
            continue;
        TExportRow row;
        // Each record is copied with Assign, because the records manager and its list are
        // destroyed when this returns.
        row.Record.Assign(rec.get());
        row.Number = ++number;
        rows.append(std::move(row));
    }
    return rows;
}

QHash<int, QString> TDestinationExport::LoadGroupNames()
{
    QHash<int, QString> names;
    auto st = FDb.Prepare(QStringLiteral("SELECT ID, NAME FROM GROUPS"));
    while (st.Next())
        names.insert(int(st.Int(0)), st.Text(1));
    return names;
}

// Each call parses the record's command afresh and returns the edited script text; the record
// itself is not changed.
QString TDestinationExport::PrepareScript(const TPathRecord& row, const TExportSettings& settings, TImpExpMode format)
{
    TScriptParser parser;
    parser.ParseOperationsText(row.Command);
    const bool textFormat = format != iemQMB;
    // TXT keeps both addresses, as it always did.
    if (format != iemTXT) {
        TServiceInfo* service = parser.GetServiceInfo();
        service->SetGroupID(QString::number(row.GroupID));
        service->SetPos(QString::number(row.Pos));
        // UrlMethod 0 empties the first WEBURLMOBI step and 1 the first WEBURL step; any other
        // value keeps both.
        if (settings.UrlMethod == 0 || settings.UrlMethod == 1) {
            const QString name = settings.UrlMethod == 0 ? QStringLiteral("WEBURLMOBI") : QStringLiteral("WEBURL");
            if (TOperation* op = parser.GetFirstOperationByName(name, true))
                op->SetValue(QString());
        }
    }
    if (!settings.IncludeCriticalData)
        for (const auto& op : parser.OperationList()) {
            if (IsMasked(op->OperationType(), textFormat))
                op->SetValue(PlaceholderPassword);
            // A RoboLogin step carries a password of its own.
            if (!op->GetParamValue(ScriptKeys::RoboLoginPwd).isEmpty())
                op->SetParamValue(ScriptKeys::RoboLoginPwd, PlaceholderPassword);
        }
    return parser.GetOperationsText();
}

// Names are the record name passed through TrimSpecialSymbols and StringAnyLocalToLatin, then "__"
// and a stamp taken anew for each row. A second "Mail__<stamp>.qid" becomes "Mail__<stamp>_2.qid",
// then "_3", and so on.
QList<TDestinationExport::TArchiveEntry> TDestinationExport::ArchiveEntries(const QList<TExportRow>& rows,
                                                                            const TExportSettings& settings)
{
    QList<TArchiveEntry> entries;
    QSet<QString> used;
    for (const TExportRow& row : rows) {
        if (row.Record.Command.isEmpty())
            continue;
        const QString base = StringAnyLocalToLatin(TrimSpecialSymbols(row.Record.Name, QStringLiteral("_"))
                                                   + QStringLiteral("__") + Stamp(Now()));
        QString name = base + QStringLiteral(".qid");
        // A second destination of one name in the same second.
        for (int k = 2; used.contains(name); ++k)
            name = base + QStringLiteral("_%1.qid").arg(k);
        used.insert(name);
        // The archive always gets the .qmb version of the script, with the group, the position and
        // the UrlMethod rule applied.
        entries.append({name, EncodeDestinationFile(row.Record.Name, PrepareScript(row.Record, settings, iemQMB))});
    }
    return entries;
}

// Each destination is a name line, then Group, Pos (only when greater than 0), Notes, the thirteen
// personal fields and the listed steps as "display name:  value", followed by a blank line.
QByteArray TDestinationExport::TextBytes(const QList<TExportRow>& rows, const QHash<int, QString>& groups,
                                         const TExportSettings& settings)
{
    QString out;
    ForEachWritten(rows, settings, iemTXT, [&](const TExportRow& row, const TScriptParser& parser,
                                               const TServiceInfo& service, bool) {
        const TPathRecord& rec = row.Record;
        out += rec.Name + kCrLf;
        out += L("Group:") + GroupName(groups, rec.GroupID) + kCrLf;
        if (rec.Pos > 0)
            out += L("Pos:") + QString::number(rec.Pos) + kCrLf;
        out += L("Notes:") + rec.Comment + kCrLf;
        for (const TField& f : PersonalFields())
            out += L(f.Label) + service.GetParamValue(f.Key) + kCrLf;
        for (const auto& op : parser.OperationList())
            if (IsListed(op->OperationType(), true))
                out += op->GetDisplayName() + QStringLiteral(":  ") + op->GetValue() + kCrLf;
        out += kCrLf;
    });
    return Windows1252::Encode(out);
}

// One line per destination: the first cell's label is "Name" without a colon, Pos is always
// written, and each listed step adds three fields.
QByteArray TDestinationExport::CsvBytes(const QList<TExportRow>& rows, const QHash<int, QString>& groups,
                                        const TExportSettings& settings)
{
    QString out;
    ForEachWritten(rows, settings, iemCVS, [&](const TExportRow& row, const TScriptParser& parser,
                                               const TServiceInfo& service, bool) {
        const TPathRecord& rec = row.Record;
        out += CsvField(L("Name"), rec.Name);
        out += CsvField(L("Group:"), GroupName(groups, rec.GroupID));
        out += CsvField(L("Pos:"), QString::number(rec.Pos));
        out += CsvField(L("Notes:"), rec.Comment);
        for (const TField& f : PersonalFields())
            out += CsvField(L(f.Label), service.GetParamValue(f.Key));
        for (const auto& op : parser.OperationList()) {
            if (!IsListed(op->OperationType(), false))
                continue;
            out += CsvField(L("Operation name:"), op->OperationName);
            out += CsvField(L("Display name:"), op->GetDisplayName());
            out += CsvField(L("Value:"), op->GetValue());
        }
        out += kCrLf;
    });
    return Windows1252::Encode(out);
}

// Each destination becomes a clickable heading div that toggles a hidden content div; row number 3
// gives the ids div3 and div3_content and the heading "3) name". Labels are fixed text and are not
// escaped, while every value is.
QByteArray TDestinationExport::HtmlBytes(const QList<TExportRow>& rows, const QHash<int, QString>& groups,
                                         const TExportSettings& settings)
{
    QString out;
    bool headerWritten = false;
    const auto item = [&out](const char* label, const QString& value) {
        out += QStringLiteral("<ul>") + L(label) + HtmlEscape(value) + QStringLiteral("</ul>") + kCrLf;
    };
    ForEachWritten(rows, settings, iemHTML, [&](const TExportRow& row, const TScriptParser& parser,
                                                const TServiceInfo& service, bool first) {
        const TPathRecord& rec = row.Record;
        if (first) {
            headerWritten = true;
            out += QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                                  "\"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
                                  "<html>\r\n"
                                  "<head>\r\n"
                                  "  <title> Quillmere HTML Page </title>\r\n"
                                  "  <meta name=\"Author\" content=\"Quillmere\">\r\n"
                                  "  <meta name=\"Description\" content=\"Quillmere HTML Page\">\r\n"
                                  "  <style type=\"text/css\" title=\"\">\r\n"
                                  "        div {cursor:pointer};\r\n"
                                  "  </style>\r\n"
                                  "</head>\r\n"
                                  "<body>\r\n");
        }
        const QString n = QString::number(row.Number);
        out += QStringLiteral("<div id='div%1' onclick=\"var el=document.getElementById('div%1_content').style; "
                              "if (el.display=='block') el.display='none'; else el.display='block';\"> \r\n%2</div> "
                              "\r\n<div id=\"div%1_content\" style=\"display:none;\">\r\n")
                   .arg(n, n + QStringLiteral(") ") + HtmlEscape(rec.Name));
        out += kCrLf;
        item("Group:", GroupName(groups, rec.GroupID));
        item("Pos:", QString::number(rec.Pos));
        item("Notes:", rec.Comment);
        for (const TField& f : PersonalFields())
            item(f.Label, service.GetParamValue(f.Key));
        for (const auto& op : parser.OperationList()) {
            if (!IsListed(op->OperationType(), false))
                continue;
            item("Operation name:", op->OperationName);
            item("Display name:", op->GetDisplayName());
            item("Value:", op->GetValue());
        }
        out += QStringLiteral("</div>") + kCrLf;
    });
    // With no destination written the output stays empty, with no header and no closing tags.
    if (headerWritten)
        out += QStringLiteral("</body>\r\n</html>");
    return Windows1252::Encode(out);
}

// Items use a six-space indent and steps a twelve-space one inside their own script element. An
// export with nothing written is empty, without even the XML declaration.
QByteArray TDestinationExport::XmlBytes(const QList<TExportRow>& rows, const QHash<int, QString>& groups,
                                        const TExportSettings& settings)
{
    QString out;
    bool headerWritten = false;
    const auto element = [&out](const QString& indent, const char* name, const QString& value) {
        out += indent + QLatin1Char('<') + L(name) + QLatin1Char('>') + XmlEscape(value) + QStringLiteral("</")
            + L(name) + QLatin1Char('>') + kCrLf;
    };
    const QString six(6, QLatin1Char(' '));
    const QString twelve(12, QLatin1Char(' '));
    ForEachWritten(rows, settings, iemXML, [&](const TExportRow& row, const TScriptParser& parser,
                                               const TServiceInfo& service, bool first) {
        const TPathRecord& rec = row.Record;
        if (first) {
            headerWritten = true;
            out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<items>\r\n");
        }
        out += QStringLiteral("<item>") + kCrLf;
        element(six, "name", rec.Name);
        element(six, "group", GroupName(groups, rec.GroupID));
        element(six, "pos", QString::number(rec.Pos));
        element(six, "notes", rec.Comment);
        for (const TField& f : PersonalFields())
            element(six, f.Element, service.GetParamValue(f.Key));
        for (const auto& op : parser.OperationList()) {
            if (!IsListed(op->OperationType(), false))
                continue;
            out += six + QStringLiteral("<script>") + kCrLf;
            element(twelve, "operation_name", op->OperationName);
            element(twelve, "display_name", op->GetDisplayName());
            element(twelve, "value", op->GetValue());
            out += six + QStringLiteral("</script>") + kCrLf;
        }
        out += QStringLiteral("</item>") + kCrLf;
    });
    if (headerWritten)
        out += QStringLiteral("</items>");
    // Encoded as UTF-8 to match the declaration written in the header.
    return out.toUtf8();
}

TDestinationExport::TResult TDestinationExport::Export(const TExportSettings& settings)
{
    TResult result;
    QList<TExportRow> rows;
    try {
        rows = LoadRows(settings.Group);
    } catch (const std::exception& e) {
        result.Error = QString::fromUtf8(e.what());
        LogFileAdd(QStringLiteral("TImpExpForm.Export: ") + result.Error);
        return result;
    }
    // Taken once, so it names the output file; archive entry names take their own stamps.
    const QString stamp = Stamp(Now());

    if (settings.Mode == iemQMB) {
        const QList<TArchiveEntry> entries = ArchiveEntries(rows, settings);
        if (entries.isEmpty()) {
            result.Error = QStringLiteral("There are no destinations to export.");
            return result;
        }
        const QString folder = AppPaths::DataSubFolder(QStringLiteral("QMPath"));
        result.Path = folder + QLatin1Char('/') + stamp + QStringLiteral(".qmb");
        TZip zip = TZip::CreateZipper();
        // Entries are added until the first failure. Close runs whenever the zip is open and
        // before ok is checked, so it is always attempted, and a failed close also fails the
        // export.
        bool ok = CreateDir(folder) && zip.Open(result.Path, AppSettings::DestinationArchivePassword());
        for (int i = 0; ok && i < entries.size(); ++i)
            ok = zip.AddStream(entries.at(i).Name, entries.at(i).Data);
        if (zip.IsOpened())
            ok = zip.Close() && ok;
        if (!ok) {
            result.Error = QStringLiteral("Unable to write ") + result.Path;
            return result;
        }
        result.Ok = true;
        // Written counts archive entries, which are the destinations with a script.
        result.Written = int(entries.size());
        return result;
    }

    // Group names are loaded only for the text formats, since the archive stores group ids.
    QHash<int, QString> groups;
    try {
        groups = LoadGroupNames();
    } catch (const std::exception& e) {
        result.Error = QString::fromUtf8(e.what());
        LogFileAdd(QStringLiteral("TImpExpForm.Export: ") + result.Error);
        return result;
    }
    QByteArray bytes;
    QString extension;
    switch (settings.Mode) {
    case iemCVS:
        bytes = CsvBytes(rows, groups, settings);
        extension = QStringLiteral("csv");
        break;
    case iemXML:
        bytes = XmlBytes(rows, groups, settings);
        extension = QStringLiteral("xml");
        break;
    case iemHTML:
        bytes = HtmlBytes(rows, groups, settings);
        extension = QStringLiteral("html");
        break;
    // Any mode other than CSV, XML and HTML falls back to TXT.
    default:
        bytes = TextBytes(rows, groups, settings);
        extension = QStringLiteral("txt");
        break;
    }
    const QString folder = AppPaths::DataSubFolder(QStringLiteral("QMText"));
    result.Path = folder + QLatin1Char('/') + stamp + QLatin1Char('.') + extension;
    if (!CreateDir(folder)) {
        result.Error = QStringLiteral("Cannot create dir ") + folder;
        return result;
    }
    // The raw error is logged first, then prefixed with the path for the caller.
    if (!WriteFile(result.Path, bytes, &result.Error)) {
        LogFileAdd(QStringLiteral("TImpExpForm.Export: ") + result.Path + QStringLiteral(": ") + result.Error);
        result.Error = QStringLiteral("Unable to write ") + result.Path + QStringLiteral(": ") + result.Error;
        return result;
    }
    // Counts the destinations with a script, the same ones ForEachWritten wrote.
    for (const TExportRow& row : rows)
        result.Written += row.Record.Command.isEmpty() ? 0 : 1;
    result.Ok = true;
    return result;
}

} // namespace qm
