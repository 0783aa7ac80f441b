/*
 * Turns script text into a list of steps and back. One table of operation templates is built per
 * process on first use, and every step is made by copying a template found by command word
 * (through a small hash index) or by display name. ParseOperationsText reads command and parameter
 * lines in pairs and keeps unknown words as otUnknown steps. Then GetServiceInfo makes sure step 0
 * is a service block and CheckServiceInfo confirms it; GetOperationsText does the same before it
 * writes. The other methods search, reorder and inspect the step list, including password expiry
 * by day number.
 */
#include "core/script/ScriptParser.h"

#include "core/DayNumber.h"
#include "core/script/CommaText.h"
#include "core/script/ScriptError.h"

#include <QLocale>
#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace qm {
namespace {

// The service block's command word, also used as its display name and description.
const QString kServiceInfoWord = QStringLiteral("SERVICEINFO");

QStringList CommonNames()
{
    return {ScriptKeys::IsVisible, ScriptKeys::DisplayName, ScriptKeys::Enabled, ScriptKeys::Value,
            ScriptKeys::HideValue};
}

// Compares exact dynamic types, so a class derived from TServiceInfo does not count.
bool IsServiceInfo(const TOperation& op) { return typeid(op) == typeid(TServiceInfo); }

// A text of the template table, kept where the compiler put it: the steps
// of every script copy the templates' texts, and copies of such a text
// count no references.
QString Static(const char16_t* text)
{
    // fromRawData makes no copy: the char16_t literals live for the whole program, longer than any
    // QString that points at them.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text), qsizetype(std::char_traits<char16_t>::length(text)));
}

// The command word of a command line: the value of its COMMAND entry (the
// name matched without regard to case); empty when the line has none.
QStringView CommandWord(QStringView line)
{
    // eq stops at the first '=' or at the end of the line.
    qsizetype eq = 0;
    while (eq < line.size() && line.utf16()[eq] != u'=')
        ++eq;
    // No name before '=', no '=' at all, or a name other than COMMAND in any case gives empty.
    // E.g. "command=DELAY" gives "DELAY" and "COMMAND" alone gives empty.
    if (eq == 0 || eq == line.size() || !TParamList::SameName(line.left(eq), u"COMMAND"))
        return {};
    // The word is everything after the first '=', unchanged: spaces or a second '=' stay in it.
    return line.mid(eq + 1);
}

} // namespace

TScriptParser::TScriptParser()
{
    // A function-local static, built on first construction with thread-safe initialization; every
    // parser then points at this one list.
    static const TTemplateList templates = FillTemplates();
    FTemplatesList = &templates;
}

TScriptParser::~TScriptParser() = default;

TScriptParser::TTemplateList TScriptParser::FillTemplates()
{
    TTemplateList list;
    struct TTemplate {
        const char16_t* word;
        TOperationType type;
        const char16_t* displayName;
        const char16_t* description; // nullptr: the display name
        const char16_t* defaultValue;
        QStringList names;
    };
    const QStringList common = CommonNames();
    // Each row holds the command word, type, display name, description, default value and accepted
    // names. Several rows share "Web shortcut" as display name, so a lookup by display name finds
    // WEBURL, the first of them.
    const TTemplate table[] = {
        {u"ROBOLOGIN", otRoboLogin, u"RoboLogin", nullptr, nullptr, common + QStringList{ScriptKeys::RoboLoginPwd}},
        {u"RUNPROGRAM", otRunProgram, u"Run Program", nullptr, nullptr, common + QStringList{ScriptKeys::Params}},
        {u"RUNPROGRAMSPECIAL", otRunProgramSpecial, u"Run Program (Special)", nullptr, nullptr, common},
        {u"RUNBRIGHTWIRE", otRunBrightwire, u"Run Brightwire", nullptr, nullptr, common},
        {u"WEBURL", otURL, u"Web shortcut", nullptr, nullptr, common},
        {u"WEBURLMOBI", otURLMOBI, u"Web shortcut", nullptr, nullptr, common},
        {u"WEBURL2", otURL2, u"Web shortcut", nullptr, nullptr, common},
        {u"WEBFIELD2", otFIELD2, u"Web shortcut", nullptr, nullptr, common},
        {u"EMAILNAME", otEmail, u"Email", nullptr, nullptr, common},
        {u"TELPHONE", otTel, u"Tel", nullptr, nullptr, common},
        {u"NEXTPAGE", otNextPage, u"Next Page", nullptr, nullptr, common},
        {u"ANDROIDAPP", otAndroidApp, u"Application", nullptr, nullptr, common},
        {u"ACTIVATEWINDOW", otActivateWindow, u"Active Window", nullptr, nullptr,
         common + QStringList{ScriptKeys::WindowClass}},
        {u"USERNAME", otUserName, u"User Name", nullptr, u"UserName", common},
        {u"CONTENT", otContent, u"Content", nullptr, u"Content", common},
        {u"CONTENT2", otContent2, u"Content2", nullptr, u"Content2", common},
        {u"BROWSERWIRTUAL", otBrowserVirtual, u"Browser", nullptr, nullptr, common},
        {u"PASSWORD", otPassword, u"Password", nullptr, u"Password",
         {ScriptKeys::IsVisible, ScriptKeys::DisplayName, ScriptKeys::Expired, ScriptKeys::PwdOptions,
          ScriptKeys::DtCreated, ScriptKeys::HideValue, ScriptKeys::Enabled, ScriptKeys::Value}},
        {u"SENDTEXT", otCustomText, u"Custom Field", nullptr, nullptr, common},
        {u"SENDKEY", otPressKey, u"Press Key", nullptr, nullptr, common},
        {u"DELAY", otDelay, u"Delay", u"Delay in msec.", u"1000", common},
    };
    for (const TTemplate& t : table) {
        auto op = std::make_unique<TOperation>();
        op->OperationName = Static(t.word);
        op->FOperationType = t.type;
        const QString displayName = Static(t.displayName);
        op->SetDisplayName(displayName);
        // A nullptr description falls back to the display name, as the struct field says.
        op->Description = t.description ? Static(t.description) : displayName;
        if (t.defaultValue)
            op->DefaultValue = Static(t.defaultValue);
        op->SetAcceptedNames(t.names);
        op->MakeTemplate();
        list.push_back(std::move(op));
    }

    // The service block is the last template and is of class TServiceInfo, so BlankCopyOf copies
    // it in that class.
    auto service = std::make_unique<TServiceInfo>();
    service->OperationName = kServiceInfoWord;
    service->FOperationType = otServiceInfo;
    service->SetDisplayName(kServiceInfoWord);
    service->Description = kServiceInfoWord;
    QStringList names = {ScriptKeys::IsVisible,          ServiceKeys::IsBlackBox, ServiceKeys::UseDefaultIque,
                         ServiceKeys::IqueMode,          ServiceKeys::PanelCount, ServiceKeys::IquePicsToSelect,
                         ServiceKeys::UseMozRepl,        ServiceKeys::UseAltIE,   ServiceKeys::UseChrome,
                         ServiceKeys::IsDefault,         ServiceKeys::ScryptType, ServiceKeys::LogoutScript,
                         ServiceKeys::AlwaysIque};
    names += ServiceKeys::ContactKeys();
    names += {ServiceKeys::UnickID,  ServiceKeys::AutoLogin, ServiceKeys::LoginType, ScriptKeys::DisplayName,
              ScriptKeys::Enabled,   ScriptKeys::Value,      ScriptKeys::HideValue};
    service->SetAcceptedNames(names);
    service->MakeTemplate();
    list.push_back(std::move(service));
    return list;
}

std::unique_ptr<TOperation> TScriptParser::GetOperationTemplateByName(const QString& name, bool useDisplayName) const
{
    return CopyTemplate(name, useDisplayName);
}

namespace {

// The templates by command word, for the steps of every script read: open
// addressing over the word's length and its first and last units.
class TWordIndex {
public:
    explicit TWordIndex(const TScriptParser::TTemplateList& templates)
        : FTemplates(templates)
    {
        // Linear probing needs free slots: with at most half the slots filled, every probe reaches
        // an empty one. The 22 templates take 22 of the 64 slots.
        Q_ASSERT(templates.size() * 2 <= std::size_t(kSlotCount));
        std::fill(std::begin(FSlots), std::end(FSlots), qint8(-1));
        for (std::size_t i = 0; i < templates.size(); ++i) {
            // (of equal words the first is met first: it is placed first)
            int slot = Home(templates[i]->OperationName);
            // The mask wraps the probe from slot 63 back to 0; this works because 64 is a power of
            // two.
            while (FSlots[slot] >= 0)
                slot = (slot + 1) & (kSlotCount - 1);
            FSlots[slot] = qint8(i);
        }
    }

    const TOperation* Find(QStringView word) const
    {
        if (word.isEmpty())
            return nullptr;
        // The same probe sequence as the constructor, so a word is found before the first empty
        // slot or not at all.
        for (int slot = Home(word);; slot = (slot + 1) & (kSlotCount - 1)) {
            const int i = FSlots[slot];
            if (i < 0)
                return nullptr;
            const QString& w = FTemplates[std::size_t(i)]->OperationName;
            // An exact, case-sensitive match of units: "delay" finds no template.
            if (w.size() == word.size() && CommaScan::SameUnits(QStringView(w).utf16(), word.utf16(), word.size()))
                return FTemplates[std::size_t(i)].get();
        }
    }

private:
    static constexpr int kSlotCount = 64; // at least twice the templates
    static int Home(QStringView word)
    {
        // E.g. "DELAY": 5*131 + 'D'(68)*31 + 'Y'(89) = 655 + 2108 + 89 = 2852, and 2852 & 63 = 36.
        // An empty word is kept out by Find, since front() needs a unit.
        return int((std::size_t(word.size()) * 131 + word.front().unicode() * 31 + word.back().unicode())
                   & (kSlotCount - 1));
    }

    const TScriptParser::TTemplateList& FTemplates;
    // Template positions, -1 for a free slot; qint8 holds positions up to 127.
    qint8 FSlots[kSlotCount];
};

} // namespace

const TOperation* TScriptParser::FindTemplate(QStringView name, bool useDisplayName) const
{
    if (!useDisplayName) {
        // Built once per process from the first parser that looks up by word; all parsers share
        // that one table, so the index serves them all.
        static const TWordIndex byWord(*FTemplatesList);
        return byWord.Find(name);
    }
    // Display names are scanned in table order and compared exactly.
    for (const auto& entry : *FTemplatesList)
        if (entry->GetDisplayName() == name)
            return entry.get();
    return nullptr;
}

std::unique_ptr<TOperation> TScriptParser::BlankCopyOf(const TOperation& t)
{
    // Blank copies: the caller's Assign replaces every entry the
    // constructors would make.
    if (IsServiceInfo(t))
        return std::make_unique<TServiceInfo>(TOperation::TBlank{});
    if (typeid(t) == typeid(TOperation))
        return std::make_unique<TOperation>(TOperation::TBlank{});
    // Only the exact classes TOperation and TServiceInfo are copied; a template of any other class
    // throws.
    throw TScriptError(QStringLiteral("Unknown operation Class"));
}

std::unique_ptr<TOperation> TScriptParser::CopyTemplate(QStringView name, bool useDisplayName) const
{
    const TOperation* t = FindTemplate(name, useDisplayName);
    if (!t)
        return nullptr;
    std::unique_ptr<TOperation> copy = BlankCopyOf(*t);
    copy->Assign(*t);
    // Set after Assign, so a copy is enabled whatever the template holds.
    copy->SetEnabled(true);
    return copy;
}

QString TScriptParser::GetOperationsText()
{
    // Inserts a service block at step 0 if there is none, so the written text always starts with
    // one.
    GetServiceInfo();
    CheckServiceInfo();
    QString text;
    // 160 units per step is only a starting size for the buffer.
    text.reserve(qsizetype(FOperationList.size()) * 160);
    for (const auto& op : FOperationList)
        op->AppendOperationText(text);
    return text;
}

void TScriptParser::ParseOperationsText(const QString& text)
{
    // The old steps are dropped first, so a text that throws leaves the parser with no steps.
    FOperationList.clear();
    if (text.size() > MaxTextLength)
        throw TScriptLimitError(QStringLiteral("the script is %1 characters long, more than the %2 a script may hold")
                                    .arg(text.size())
                                    .arg(MaxTextLength));

    // Lines in pairs: the command line and the parameter line after it,
    // read in one pass (a parameter line's items are read up to its end).
    const char16_t* p = QStringView(text).utf16();
    const char16_t* const end = p + text.size();
    TOperationList steps;
    steps.reserve(8);
    // i counts lines, two per step, and i + 1 is the one-based number of the command line in the
    // message; skipped empty pairs still count.
    for (qsizetype i = 0; p < end; i += 2) {
        const char16_t* const commandEnd = CommaScan::Find<CommaScan::TLineBreak>(p, end);
        const QStringView commandLine(p, commandEnd - p);
        p = NextLineStart(commandEnd, end); // the parameter line (end: the text has none)
        const QStringView word = CommandWord(commandLine);
        if (word.isEmpty()) {
            const char16_t* const paramEnd = CommaScan::Find<CommaScan::TLineBreak>(p, end);
            // Only a pair whose two lines are both blank after trimming is skipped; a blank
            // command line followed by any parameter text throws.
            if (commandLine.trimmed().isEmpty() && QStringView(p, paramEnd - p).trimmed().isEmpty()) {
                p = NextLineStart(paramEnd, end);
                continue; // an empty pair holds nothing
            }
            throw TScriptError(QStringLiteral("Script text line %1 has no command").arg(i + 1));
        }
        // Checked before a step is added, so MaxSteps steps are accepted and the next one throws.
        if (qsizetype(steps.size()) >= MaxSteps)
            throw TScriptLimitError(QStringLiteral("the script has more than the %1 steps a script may hold").arg(MaxSteps));
        // The parameter line decides ENABLED (every template accepts it).
        std::unique_ptr<TOperation> op;
        const char16_t* paramEnd = nullptr;
        if (const TOperation* t = FindTemplate(word, false)) {
            op = BlankCopyOf(*t);
            // Fills the blank copy from the template and the parameter line, and returns where its
            // reading stopped, from which the next pair starts.
            paramEnd = op->AssignParsed(*t, p, end);
        } else {
            op = std::make_unique<TOperation>();
            // An unknown word is kept as it came, so the step can be written back.
            op->MakeUnknown(word.toString());
            paramEnd = op->ReadParameterLine(p, end);
        }
        steps.push_back(std::move(op));
        p = NextLineStart(paramEnd, end);
    }
    // The steps are built apart and moved in only once the whole text has been read.
    FOperationList = std::move(steps);
    // A text without a service block at step 0 gets a hidden, disabled one in front.
    GetServiceInfo();
    CheckServiceInfo();
}

TServiceInfo* TScriptParser::GetServiceInfo()
{
    // Only step 0 is checked: a service block further down stays where it is, and a new one is
    // still inserted.
    if (FOperationList.empty() || !IsServiceInfo(*FOperationList.front())) {
        // The service block template is always in the table, so this copy is never null.
        std::unique_ptr<TOperation> service = GetOperationTemplateByName(kServiceInfoWord);
        service->SetEnabled(false);
        service->SetIsVisible(false);
        FOperationList.insert(FOperationList.begin(), std::move(service));
    }
    return static_cast<TServiceInfo*>(FOperationList.front().get());
}

void TScriptParser::CheckServiceInfo() const
{
    if (FOperationList.empty() || !IsServiceInfo(*FOperationList.front()))
        throw TScriptError(QStringLiteral("ServiceInfo Error"));
}

TOperation* TScriptParser::GetFirstOperationByName(const QString& name, bool enbl) const
{
    return GetFirsOperationByNameAfterIndex(name, -1, enbl);
}

TOperation* TScriptParser::GetFirsOperationByNameAfterIndex(const QString& name, int idx, bool enbl) const
{
    // An idx of -1, or lower, starts at step 0. A match needs the exact command word, a visible
    // step and ENABLED equal to enbl.
    for (std::size_t i = std::size_t(std::max(idx + 1, 0)); i < FOperationList.size(); ++i) {
        TOperation* op = FOperationList[i].get();
        if (op->OperationName == name && op->GetIsVisible() && op->GetEnabled() == enbl)
            return op;
    }
    return nullptr;
}

int TScriptParser::IndexOfOperation(const TOperation* op) const
{
    for (std::size_t i = 0; i < FOperationList.size(); ++i)
        if (FOperationList[i].get() == op)
            return int(i);
    return -1;
}

TOperation* TScriptParser::GetFirstEnabledOperation(const TOperationTypes& ignoreTypes) const
{
    for (const auto& op : FOperationList)
        if (op->OperationType() != otUnknown && !ignoreTypes.Contains(op->OperationType()) && op->GetEnabled() &&
            op->GetIsVisible())
            return op.get();
    return nullptr;
}

// Midnight of the local current date.
double TScriptParser::Today() { return ToDayNumber(QDateTime(QDate::currentDate(), QTime(0, 0))); }

double TScriptParser::StrToFloatEx(const QString& text)
{
    QString s = text.trimmed();
    // E.g. " 3,5 " becomes "3.5" and reads as 3.5, while "1,000.5" becomes "1.000.5" and throws.
    for (QChar& c : s)
        if (c == QLatin1Char(',') || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            c = QLatin1Char('.');
    bool ok = false;
    // The C locale reads "." as the decimal point whatever the user's locale.
    const double value = QLocale::c().toDouble(s, &ok);
    if (!ok)
        throw TScriptError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

TOperation* TScriptParser::GetFirstExpiredOperation() const { return GetFirstExpiredOperation(Today()); }

TOperation* TScriptParser::GetFirstPreExpiredOperation() const { return GetFirstPreExpiredOperation(Today()); }

TOperation* TScriptParser::GetFirstExpiredOperation(double today) const
{
    for (const auto& op : FOperationList) {
        if (op->OperationType() != otPassword || !op->GetEnabled())
            continue;
        const QString expired = op->GetParamValue(ScriptKeys::Expired);
        // An empty EXPIRED means no expiry; a non-number throws through StrToFloatEx and ends the
        // search.
        if (!expired.isEmpty() && StrToFloatEx(expired) < today)
            return op.get();
    }
    return nullptr;
}

TOperation* TScriptParser::GetFirstPreExpiredOperation(double today) const
{
    for (const auto& op : FOperationList) {
        if (op->OperationType() != otPassword || !op->GetEnabled())
            continue;
        const QString expired = op->GetParamValue(ScriptKeys::Expired);
        // E.g. with today at 100, EXPIRED 110 gives 100 <= 100 and is found, but 111 is not; a
        // step already expired is found too.
        if (!expired.isEmpty() && StrToFloatEx(expired) - 10 <= today)
            return op.get();
    }
    return nullptr;
}

bool TScriptParser::GetIsEmptyScript() const
{
    static const TOperationTypes kCredentials = {otUserName, otPassword, otEmail, otTel};
    for (const auto& op : FOperationList) {
        // Only enabled USERNAME, PASSWORD, EMAIL and TEL steps decide it; an empty list counts as
        // empty.
        if (!kCredentials.Contains(op->OperationType()) || !op->GetEnabled())
            continue;
        const QString value = op->GetValue();
        // A value equal to PlaceholderPassword counts as no value, so one real credential value
        // makes the script non-empty.
        if (!value.isEmpty() && value != PlaceholderPassword)
            return false;
    }
    return true;
}

TOperation* TScriptParser::GetOperationByIndex(int index) const
{
    // An empty list gives nullptr for any index, before the range check.
    if (FOperationList.empty())
        return nullptr;
    if (index < 0 || std::size_t(index) >= FOperationList.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return FOperationList[std::size_t(index)].get();
}

void TScriptParser::MoveOperation(int fromIdx, int toIdx)
{
    const int n = int(FOperationList.size());
    if (fromIdx < 0 || fromIdx >= n || toIdx < 0 || toIdx >= n)
        throw std::out_of_range("List index out of bounds");
    // A swap, not a shift: for steps more than one apart only the two change places, e.g.
    // MoveOperation(0, 3) on ABCD gives DBCA.
    std::swap(FOperationList[std::size_t(fromIdx)], FOperationList[std::size_t(toIdx)]);
}

bool TScriptParser::MoveOperationUp(int opIdx)
{
    // Step 0 cannot go up, and an index out of range gives false instead of throwing.
    if (opIdx <= 0 || opIdx >= int(FOperationList.size()))
        return false;
    MoveOperation(opIdx, opIdx - 1);
    return true;
}

bool TScriptParser::MoveOperationDown(int opIdx)
{
    // The last step cannot go down. On an empty list the bound is -2, so every index gives false.
    if (opIdx < 0 || opIdx > int(FOperationList.size()) - 2)
        return false;
    MoveOperation(opIdx, opIdx + 1);
    return true;
}

void TScriptParser::CreateSampleScript()
{
    // Appended after any steps already present; no service block is added here, because
    // GetServiceInfo inserts one on the next read or write. These templates are in the table, so
    // no copy is null.
    FOperationList.push_back(GetOperationTemplateByName(QStringLiteral("USERNAME")));
    auto tab = GetOperationTemplateByName(QStringLiteral("SENDTEXT"));
    tab->SetValue(QStringLiteral("{TAB}"));
    FOperationList.push_back(std::move(tab));
    FOperationList.push_back(GetOperationTemplateByName(QStringLiteral("PASSWORD")));
    auto enter = GetOperationTemplateByName(QStringLiteral("SENDTEXT"));
    enter->SetValue(QStringLiteral("{ENTER}"));
    FOperationList.push_back(std::move(enter));
}

} // namespace qm
