#pragma once
#include "records/editor/DestinationFields.h"

#include <memory>

namespace qm {

class TPathRecord;
class TScriptParser;

// The steps the destination editor shows and writes itself. Every other
// step of a script (custom text, keys, delays, programs, steps of unknown
// kinds) and every service-block key it does not write are kept by a save,
// in their order, after the steps it writes.
bool IsEditorStep(const QString& commandWord);
bool IsEditorServiceKey(const QString& key);

// What an import into a loaded editor keeps of the user's own values: the
// fields' texts just before the imported destination is loaded.
struct TImportMemo {
    QString Pass;
    QString UserName;
    QString MobiUrl;
    QString Url;
    QString Email;
    QString Phone;
};

// What loading found besides the fields.
struct TLoadOutcome {
    bool Loaded = false;    // false: the destination has no name; nothing but the resets was done
    bool Protected = false; // a default destination: name, address and the password's show button are locked
};

// Fills the fields from a destination (its script in clear). isAfterImport
// is the editor's import flag: while set, placeholders and empty values of
// the imported script give way to the values the fields held before; it is
// cleared when no destination with an identity was in the editor before.
// Fields that the script does not speak of keep their values, as the
// editor's fields do. Throws TScriptError when the script cannot be read
// (nothing but the resets has changed then). With read given, a loaded
// script is handed over there as it was read (for the save that follows,
// so that it is not read again).
TLoadOutcome LoadDestination(const TPathRecord& path, TDestinationFields& f, TOriginalRecord& o, bool& isAfterImport,
                             std::unique_ptr<TScriptParser>* read = nullptr);

// The script a save writes.
struct TBuiltScript {
    QString Text;
    QString UnickID;
    bool IsDefault = false;
    int GroupId = 0;
    int Pos = 0; // the position box to the nearest integer
};

// Builds the script of the fields: writes the placeholder password into an
// empty password, and into an empty user name when the e-mail is empty
// too; fills the dates of the current and the previous password with today
// ("mm.dd.yy") when empty; takes an identity from o, else makes one.
// keptFrom is the script as last loaded or saved, whose other steps and
// keys are kept. Throws TScriptError when keptFrom cannot be read.
TBuiltScript BuildDestinationScript(TDestinationFields& f, TOriginalRecord& o, const QString& keptFrom,
                                    const QString& today);
// The same with keptFrom already read (as LoadDestination hands it over);
// its steps are taken over.
TBuiltScript BuildDestinationScriptOverRead(TDestinationFields& f, TOriginalRecord& o,
                                            std::unique_ptr<TScriptParser> keptFrom, const QString& today);

// A group ID as the editor keeps it: IDs above 10 (and below 0) become 0.
int EditorGroupId(int id);

} // namespace qm
