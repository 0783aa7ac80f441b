#pragma once
#include "core/script/Operation.h"
#include "core/script/ServiceInfo.h"

#include <memory>
#include <vector>

namespace qm {

// The value that stands for "no value" in the credential steps of a script.
inline const QString PlaceholderPassword = QStringLiteral("Tryouts9087");

// One destination script: its steps, step 0 always the service block, and
// the 22 operation templates every step is made from. A parser is used by
// one thread at a time; parsers on different threads share nothing that
// changes.
//
// Script text: two lines per step, "COMMAND=" and the command word, then the
// parameter list as comma text; each line ends in CR LF.
//
// A step whose command word names no template is kept as an otUnknown step
// and written back as it came. Malformed text gives TScriptError: a command
// line without a command word (a pair of two empty lines is skipped); a text
// above MaxTextLength characters, or of more than MaxSteps steps, gives
// TScriptLimitError.
class TScriptParser {
public:
    using TOperationList = std::vector<std::unique_ptr<TOperation>>;
    // The templates never change once made.
    using TTemplateList = std::vector<std::unique_ptr<const TOperation>>;

    static constexpr qsizetype MaxTextLength = 4 * 1024 * 1024;
    static constexpr qsizetype MaxSteps = 10000;

    TScriptParser();
    ~TScriptParser();
    TScriptParser(const TScriptParser&) = delete;
    TScriptParser& operator=(const TScriptParser&) = delete;

    // A new, enabled copy of the first template whose command word (or
    // display name) equals name exactly; nullptr when none does.
    std::unique_ptr<TOperation> GetOperationTemplateByName(const QString& name, bool useDisplayName = false) const;

    QString GetOperationsText();
    void ParseOperationsText(const QString& text);

    // Step 0 as the service block; a hidden, disabled one is inserted first
    // when step 0 is not one.
    TServiceInfo* GetServiceInfo();
    TServiceInfo* ServiceInfo() { return GetServiceInfo(); }

    TOperation* GetFirstOperationByName(const QString& name, bool enbl) const;
    TOperation* GetFirsOperationByNameAfterIndex(const QString& name, int idx, bool enbl) const;
    // The position of a step of this script; -1 for any other.
    int IndexOfOperation(const TOperation* op) const;
    TOperation* GetFirstEnabledOperation(const TOperationTypes& ignoreTypes) const;
    // Enabled PASSWORD steps whose EXPIRED day number lies before today, or
    // at most 10 days after it. Throws TScriptError on an EXPIRED that is not
    // a number.
    TOperation* GetFirstExpiredOperation() const;
    TOperation* GetFirstPreExpiredOperation() const;
    TOperation* GetFirstExpiredOperation(double today) const;
    TOperation* GetFirstPreExpiredOperation(double today) const;
    bool GetIsEmptyScript() const;
    bool IsEmptyScript() const { return GetIsEmptyScript(); }

    // nullptr when the script has no steps; throws std::out_of_range for an
    // index outside the list.
    TOperation* GetOperationByIndex(int index) const;
    TOperation* OperationByIndex(int index) const { return GetOperationByIndex(index); }
    void MoveOperation(int fromIdx, int toIdx); // throws std::out_of_range
    bool MoveOperationUp(int opIdx);
    bool MoveOperationDown(int opIdx);
    void CreateSampleScript();

    TOperationList& OperationList() { return FOperationList; }
    const TOperationList& OperationList() const { return FOperationList; }
    const TTemplateList& TemplateList() const { return *FTemplatesList; }

    // Today's date (midnight) as a day number.
    static double Today();
    // "," "." "/" and "\" all read as the decimal separator.
    static double StrToFloatEx(const QString& text); // throws TScriptError

private:
    static TTemplateList FillTemplates();
    // The first template whose command word (or display name) is name.
    const TOperation* FindTemplate(QStringView name, bool useDisplayName) const;
    // An operation of the template's class, without any entry.
    static std::unique_ptr<TOperation> BlankCopyOf(const TOperation& t);
    // A copy of the template found, ENABLED set.
    std::unique_ptr<TOperation> CopyTemplate(QStringView name, bool useDisplayName) const;
    void CheckServiceInfo() const;

    // The templates never change after they are made, so every parser reads
    // the one table, made once per process (copies share its texts).
    const TTemplateList* FTemplatesList;
    TOperationList FOperationList;
};

} // namespace qm
