#pragma once
#include "records/personal/PersonalInfo.h"

#include <functional>

namespace qm {

class TSqliteConnection;

// What the personal-information editor does, without the window: the
// values loaded from the vault, the editing lock (on while stored data
// exists, until the user asks to edit), the change snapshot and the save
// (one transaction, then a sync part).
class TPersonalInfoModel {
public:
    using TSyncWriter = std::function<bool()>;
    using TClock = std::function<double()>;

    // sync: run after a save (default CreateSyncDB); clock: default now.
    explicit TPersonalInfoModel(TSqliteConnection& db, TSyncWriter sync = {}, TClock clock = {});

    // Loads the stored values, locks editing when any of them counts
    // (DataEmpty false) and takes the snapshot. False (the values empty,
    // editing unlocked) when the vault cannot be read: error receives why.
    bool Load(QString* error = nullptr);
    TPersonalInfo& Info() { return FInfo; }
    const TPersonalInfo& Info() const { return FInfo; }

    bool EditorsEnabled() const { return FEditorsEnabled; }
    void SetEditorsEnabled(bool value) { FEditorsEnabled = value; }
    bool DataEmpty() const { return qm::DataEmpty(FInfo); }
    QString GetState() const { return PersonalInfoState(FInfo); }
    bool WasChanges() const { return GetState() != FStoredState; }

    // Stores every value in one transaction, takes the snapshot and writes
    // a sync part. False when the vault refused (nothing was written, the
    // snapshot stays): error receives a message for the user, never a value.
    bool Save(QString* error = nullptr);

    // The window's showing ended: the values and the snapshot are dropped
    // (the next showing loads anew).
    void Forget();

private:
    TPersonalInfoStore FStore;
    TSyncWriter FSync;
    TClock FClock;
    TPersonalInfo FInfo;
    QString FStoredState;
    bool FEditorsEnabled = true;
};

} // namespace qm
