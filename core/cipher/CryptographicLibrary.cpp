/*
 * A registry keeps four lists of shared algorithm entries, keyed by program identifier: stream
 * ciphers, block ciphers, chain modes and hashes. The lists are filled with stock entries at
 * construction and take registered ones afterwards. Lookups search this registry and then its
 * children depth-first, so a tree joined through SetParentLibrary acts as one catalogue, and
 * choice lists gather across the tree with the first entry of each identifier kept. A change to a
 * list, to the custom cipher's properties or to the tree calls ProgIdsChanged, which tells each
 * watcher, such as a codec, and then climbs to the parent. Watchers are raw pointers that the
 * watchers add and remove themselves; destruction sends LibraryDestroyed and unlinks this registry
 * from the tree.
 */
#include "core/cipher/CryptographicLibrary.h"
#include "core/cipher/AES.h"
#include "core/cipher/CBC.h"
#include "core/cipher/CFB8Bit.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/SHA1.h"
#include "core/cipher/StreamToBlockAdapter.h"

#include <algorithm>

namespace qm {
namespace {

// Identifiers match ignoring case, and the first match in list order wins. Gives null when nothing
// matches.
template <typename P>
P Find(const std::vector<P>& list, const QString& progId)
{
    for (const P& p : list)
        if (p->ProgId().compare(progId, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

template <typename P>
bool Register(std::vector<P>& list, const P& registrant)
{
    // A null entry or an entry already in the list is refused, and the false result means no
    // change notice is sent.
    if (!registrant || std::find(list.begin(), list.end(), registrant) != list.end())
        return false;
    const QString id = registrant->ProgId();
    // A different entry with the same identifier in any case is replaced; for example, registering
    // "aes" removes an entry with the identifier "AES". The new entry goes to the end.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const P& p) { return p->ProgId().compare(id, Qt::CaseInsensitive) == 0; }),
               list.end());
    list.push_back(registrant);
    return true;
}

template <typename P>
bool Deregister(std::vector<P>& list, const P& registrant)
{
    // Removal goes by pointer identity, not by identifier, so an equal-named but different object
    // stays.
    auto it = std::find(list.begin(), list.end(), registrant);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

template <typename P>
QStringList Ids(const std::vector<P>& list)
{
    QStringList r;
    for (const P& p : list)
        r << p->ProgId();
    return r;
}

template <typename P>
QStringList Names(const std::vector<P>& list)
{
    QStringList r;
    for (const P& p : list)
        r << p->DisplayName();
    return r;
}

// The star mark comes first, then the not-implemented note, each added only when its feature is
// set.
QString Suffixes(QString name, const TAlgorithmicFeatureSet& f)
{
    if (f.Has(TAlgorithmicFeature::afStar))
        name += QStringLiteral(" *");
    if (f.Has(TAlgorithmicFeature::afNotImplementedYet))
        name += QStringLiteral(" (not implemented yet!)");
    return name;
}

} // namespace

// --- custom stream cipher -----------------------------------------------------

TSymetricKeyPtr TCustomStreamCipher::GenerateKey(TStream& seed)
{
    // The custom cipher works only through its owner's callbacks. It gives null when it has no
    // owner or the callback is unset.
    return FOwner && FOwner->OnCustomCipherGenerateKey ? FOwner->OnCustomCipherGenerateKey(seed) : nullptr;
}

std::unique_ptr<IStreamEncryptor> TCustomStreamCipher::Start_Encrypt(const TSymetricKeyPtr& key, TStream& cipherText)
{
    return FOwner && FOwner->OnCustomCipherStart_Encrypt ? FOwner->OnCustomCipherStart_Encrypt(key, cipherText)
                                                         : nullptr;
}

std::unique_ptr<IStreamDecryptor> TCustomStreamCipher::Start_Decrypt(const TSymetricKeyPtr& key, TStream& plainText)
{
    return FOwner && FOwner->OnCustomCipherStart_Decrypt ? FOwner->OnCustomCipherStart_Decrypt(key, plainText)
                                                         : nullptr;
}

void TCustomStreamCipher::SetDisplayName(const QString& value)
{
    // Names, identifiers and features feed lookups and choice lists, so each setter tells the
    // owner's watchers to resolve again.
    FDisplayName = value;
    if (FOwner)
        FOwner->ProgIdsChanged();
}

void TCustomStreamCipher::SetProgId(const QString& value)
{
    FProgId = value;
    if (FOwner)
        FOwner->ProgIdsChanged();
}

void TCustomStreamCipher::SetFeatures(TAlgorithmicFeatureSet value)
{
    FFeatures = value;
    if (FOwner)
        FOwner->ProgIdsChanged();
}

void TCustomStreamCipher::SetSeedByteSize(int value)
{
    FSeedByteSize = value;
    if (FOwner)
        FOwner->ProgIdsChanged();
}

// --- registry -------------------------------------------------------------------

TCryptographicLibrary::TCryptographicLibrary() : FCustomCipher(std::make_shared<TCustomStreamCipher>(this))
{
    // Virtual calls in a constructor reach this class's own stock lists.
    StockStreamCiphers();
    StockBlockCiphers();
    StockHashes();
    StockChainModes();
}

TCryptographicLibrary::~TCryptographicLibrary()
{
    // Setting the flag first makes lookups made during the watcher callbacks return null.
    // Iterating over a copy keeps the loop valid when a watcher deregisters in its callback.
    FisDestroying = true;
    const auto watchers = FWatchers;
    for (ICryptographicLibraryWatcher* w : watchers)
        w->LibraryDestroyed(this);
    FWatchers.clear();
    if (FParentLibrary) {
        auto& siblings = FParentLibrary->FChildLibraries;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        // The parent's watchers are told, because this registry's algorithms have left the
        // parent's tree.
        FParentLibrary->ProgIdsChanged();
        FParentLibrary = nullptr;
    }
    for (TCryptographicLibrary* child : FChildLibraries)
        child->FParentLibrary = nullptr;
    FChildLibraries.clear();
}

void TCryptographicLibrary::StockStreamCiphers()
{
    FStreamCiphers.push_back(std::make_shared<TStreamToBlock_Adapter>());
}

void TCryptographicLibrary::StockBlockCiphers()
{
    // One AES entry is added for each of the three sizes.
    for (int size : {128, 192, 256})
        FBlockCiphers.push_back(std::make_shared<TAES>(size));
}

void TCryptographicLibrary::StockHashes()
{
    FHashes.push_back(std::make_shared<TSHA1>());
}

void TCryptographicLibrary::StockChainModes()
{
    FChainModes.push_back(std::make_shared<TCBC>());
    FChainModes.push_back(std::make_shared<TCFB_8Bit>());
}

IStreamCipherPtr TCryptographicLibrary::StreamCipherIntfc(const QString& progIdx) const
{
    if (FisDestroying)
        return nullptr;
    // The custom cipher is checked first, with a case-sensitive match and only when its identifier
    // is non-empty. Stock and registered entries match ignoring case.
    if (!FCustomCipher->ProgId().isEmpty() && FCustomCipher->ProgId() == progIdx)
        return FCustomCipher;
    if (auto found = Find(FStreamCiphers, progIdx))
        return found;
    // Children are searched depth-first in the order they were attached, and the first hit wins.
    for (const TCryptographicLibrary* child : FChildLibraries)
        if (auto found = child->StreamCipherIntfc(progIdx))
            return found;
    return nullptr;
}

IBlockCipherPtr TCryptographicLibrary::BlockCipherIntfc(const QString& progIdx) const
{
    if (FisDestroying)
        return nullptr;
    if (auto found = Find(FBlockCiphers, progIdx))
        return found;
    for (const TCryptographicLibrary* child : FChildLibraries)
        if (auto found = child->BlockCipherIntfc(progIdx))
            return found;
    return nullptr;
}

IBlockChainingModelPtr TCryptographicLibrary::BlockChainingModelIntfc(const QString& progIdx) const
{
    if (FisDestroying)
        return nullptr;
    if (auto found = Find(FChainModes, progIdx))
        return found;
    for (const TCryptographicLibrary* child : FChildLibraries)
        if (auto found = child->BlockChainingModelIntfc(progIdx))
            return found;
    return nullptr;
}

IHashDscPtr TCryptographicLibrary::HashIntfc(const QString& progIdx) const
{
    if (FisDestroying)
        return nullptr;
    if (auto found = Find(FHashes, progIdx))
        return found;
    for (const TCryptographicLibrary* child : FChildLibraries)
        if (auto found = child->HashIntfc(progIdx))
            return found;
    return nullptr;
}

QString TCryptographicLibrary::GetStreamCipherDisplayNames(const QString& progIdx) const
{
    auto p = StreamCipherIntfc(progIdx);
    return p ? p->DisplayName() : QString();
}

QString TCryptographicLibrary::GetBlockCipherDisplayNames(const QString& progIdx) const
{
    auto p = BlockCipherIntfc(progIdx);
    return p ? p->DisplayName() : QString();
}

QString TCryptographicLibrary::GetChainModesDisplayNames(const QString& progIdx) const
{
    auto p = BlockChainingModelIntfc(progIdx);
    return p ? p->DisplayName() : QString();
}

QString TCryptographicLibrary::GetHashDisplayNames(const QString& progIdx) const
{
    auto p = HashIntfc(progIdx);
    return p ? p->DisplayName() : QString();
}

void TCryptographicLibrary::RegisterStreamCipher(const IStreamCipherPtr& r)
{
    if (Register(FStreamCiphers, r))
        ProgIdsChanged();
}

void TCryptographicLibrary::RegisterBlockCipher(const IBlockCipherPtr& r)
{
    if (Register(FBlockCiphers, r))
        ProgIdsChanged();
}

void TCryptographicLibrary::RegisterBlockChainingModel(const IBlockChainingModelPtr& r)
{
    if (Register(FChainModes, r))
        ProgIdsChanged();
}

void TCryptographicLibrary::RegisterHash(const IHashDscPtr& r)
{
    if (Register(FHashes, r))
        ProgIdsChanged();
}

void TCryptographicLibrary::DeregisterStreamCipher(const IStreamCipherPtr& r)
{
    if (Deregister(FStreamCiphers, r))
        ProgIdsChanged();
}

void TCryptographicLibrary::DeregisterBlockCipher(const IBlockCipherPtr& r)
{
    if (Deregister(FBlockCiphers, r))
        ProgIdsChanged();
}

void TCryptographicLibrary::DeregisterBlockChainingModel(const IBlockChainingModelPtr& r)
{
    if (Deregister(FChainModes, r))
        ProgIdsChanged();
}

void TCryptographicLibrary::DeregisterHash(const IHashDscPtr& r)
{
    if (Deregister(FHashes, r))
        ProgIdsChanged();
}

void TCryptographicLibrary::RegisterWatcher(ICryptographicLibraryWatcher* registrant)
{
    if (registrant && std::find(FWatchers.begin(), FWatchers.end(), registrant) == FWatchers.end())
        FWatchers.push_back(registrant);
}

void TCryptographicLibrary::DegisterWatcher(ICryptographicLibraryWatcher* registrant)
{
    FWatchers.erase(std::remove(FWatchers.begin(), FWatchers.end(), registrant), FWatchers.end());
}

void TCryptographicLibrary::ProgIdsChanged(int stackLimit)
{
    // Each step up passes stackLimit - 1, so the climb stops after a bounded number of levels.
    if (stackLimit <= 0)
        return;
    // Iterating over a copy keeps the loop valid when a watcher's callback changes the watcher
    // list.
    const auto watchers = FWatchers;
    for (ICryptographicLibraryWatcher* w : watchers)
        w->ProgIdsChanged();
    if (FParentLibrary)
        FParentLibrary->ProgIdsChanged(stackLimit - 1);
}

QStringList TCryptographicLibrary::StreamCiphers_ByProgId() const { return Ids(FStreamCiphers); }
QStringList TCryptographicLibrary::StreamCiphers_ByDisplayName() const { return Names(FStreamCiphers); }
QStringList TCryptographicLibrary::BlockCiphers_ByProgId() const { return Ids(FBlockCiphers); }
QStringList TCryptographicLibrary::BlockCiphers_ByDisplayName() const { return Names(FBlockCiphers); }
QStringList TCryptographicLibrary::ChainModes_ByProgId() const { return Ids(FChainModes); }
QStringList TCryptographicLibrary::ChainModes_ByDisplayName() const { return Names(FChainModes); }
QStringList TCryptographicLibrary::Hashs_ByProgId() const { return Ids(FHashes); }
QStringList TCryptographicLibrary::Hashs_ByDisplayName() const { return Names(FHashes); }

QString TCryptographicLibrary::ComputeCipherDisplayName(const IStreamCipherPtr& sCipher,
                                                        const IBlockCipherPtr& bCipher)
{
    if (!sCipher)
        return {};
    QString name = sCipher->DisplayName();
    // For a block adapter with a block cipher, "%d" in the name becomes the block cipher's key
    // size when it carries afDisplayNameOnKeySize, and its block size otherwise. The block
    // cipher's suffixes are added inside the brackets, so "X %d" with n = 128 and no suffix
    // features gives "[X 128]".
    if (sCipher->Features().Has(TAlgorithmicFeature::afBlockAdapter) && bCipher) {
        const int n = bCipher->Features().Has(TAlgorithmicFeature::afDisplayNameOnKeySize) ? bCipher->KeySize()
                                                                                           : bCipher->BlockSize();
        name.replace(QStringLiteral("%d"), QString::number(n));
        return QLatin1Char('[') + Suffixes(name, bCipher->Features()) + QLatin1Char(']');
    }
    return Suffixes(name, sCipher->Features());
}

QString TCryptographicLibrary::ComputeChainDisplayName(const IBlockChainingModelPtr& mode)
{
    return mode ? Suffixes(mode->DisplayName(), mode->Features()) : QString();
}

QString TCryptographicLibrary::ComputeHashDisplayName(const IHashDscPtr& hash)
{
    if (!hash)
        return {};
    QString name = hash->DisplayName();
    // A hash's "%d" becomes its update size.
    name.replace(QStringLiteral("%d"), QString::number(hash->UpdateSize()));
    return Suffixes(name, hash->Features());
}

// Collects the four algorithm kinds from across the tree for the choice lists.
struct TCryptographicLibrary::TAllAlgorithms {
    std::vector<IStreamCipherPtr> StreamCiphers;
    std::vector<IBlockCipherPtr> BlockCiphers;
    std::vector<IBlockChainingModelPtr> ChainModes;
    std::vector<IHashDscPtr> Hashes;
};

namespace {

template <typename P>
void AddNew(std::vector<P>& into, const P& entry)
{
    // Parents are collected before children, so a child entry whose identifier a parent already
    // has is left out.
    if (!Find(into, entry->ProgId()))
        into.push_back(entry);
}

// The entries a list shows: the shown name of each once, none marked
// afForRunTimeOnly.
template <typename P, typename TName>
std::vector<TAlgorithmChoice<P>> Choices(const std::vector<P>& entries, TName name)
{
    std::vector<TAlgorithmChoice<P>> result;
    QStringList names;
    for (const P& p : entries) {
        const QString shown = name(p);
        // Entries marked for run time only are skipped, and a repeated shown name keeps only its
        // first entry.
        if (p->Features().Has(TAlgorithmicFeature::afForRunTimeOnly) || names.contains(shown))
            continue;
        names << shown;
        result.push_back({shown, p});
    }
    return result;
}

} // namespace

void TCryptographicLibrary::CollectAlgorithms(TAllAlgorithms& into) const
{
    // A registry being destroyed contributes nothing, and neither do its descendants.
    if (FisDestroying)
        return;
    for (const auto& p : FStreamCiphers)
        AddNew(into.StreamCiphers, p);
    for (const auto& p : FBlockCiphers)
        AddNew(into.BlockCiphers, p);
    for (const auto& p : FChainModes)
        AddNew(into.ChainModes, p);
    for (const auto& p : FHashes)
        AddNew(into.Hashes, p);
    for (const TCryptographicLibrary* child : FChildLibraries)
        child->CollectAlgorithms(into);
}

std::vector<TCipherChoicePtr> TCryptographicLibrary::GetCipherChoices() const
{
    TAllAlgorithms all;
    // The custom cipher goes first, so its choice wins when shown names clash.
    if (!FisDestroying && !FCustomCipher->ProgId().isEmpty())
        all.StreamCiphers.push_back(FCustomCipher);
    CollectAlgorithms(all);
    std::vector<TCipherChoicePtr> result;
    QStringList names;
    const auto add = [&](const IStreamCipherPtr& stream, const IBlockCipherPtr& block) {
        auto choice = std::make_shared<TCipherChoice>(stream, block);
        if (choice->ParamStreamCipher()->Features().Has(TAlgorithmicFeature::afForRunTimeOnly)
            || names.contains(choice->DisplayName()))
            return;
        names << choice->DisplayName();
        result.push_back(std::move(choice));
    };
    // A stream cipher that is not a block adapter gives one choice. An adapter gives one choice
    // per collected block cipher; the stock set gives 1 adapter × 3 AES sizes = 3 choices.
    for (const IStreamCipherPtr& stream : all.StreamCiphers) {
        if (!stream->Features().Has(TAlgorithmicFeature::afBlockAdapter)) {
            add(stream, nullptr);
            continue;
        }
        for (const IBlockCipherPtr& block : all.BlockCiphers)
            add(stream, block);
    }
    return result;
}

std::vector<TChainChoice> TCryptographicLibrary::GetChainChoices() const
{
    TAllAlgorithms all;
    CollectAlgorithms(all);
    return Choices(all.ChainModes, &ComputeChainDisplayName);
}

std::vector<THashChoice> TCryptographicLibrary::GetHashChoices() const
{
    TAllAlgorithms all;
    CollectAlgorithms(all);
    return Choices(all.Hashes, &ComputeHashDisplayName);
}

int TCryptographicLibrary::Height() const
{
    // Levels of children below this registry, measured to at most MaxDepth.
    struct Walk {
        static int Of(const TCryptographicLibrary* lib, int budget)
        {
            // The budget limits recursion to MaxDepth levels. A registry with no children has
            // height 0, and one with children but no grandchildren has height 1.
            if (budget <= 0)
                return 0;
            int best = 0;
            for (const TCryptographicLibrary* c : lib->FChildLibraries)
                best = std::max(best, 1 + Of(c, budget - 1));
            return best;
        }
    };
    return Walk::Of(this, MaxDepth);
}

void TCryptographicLibrary::SetParentLibrary(TCryptographicLibrary* value)
{
    if (value == FParentLibrary)
        return;
    if (value) {
        // A loop: the new parent, or one of its ancestors, is this registry.
        const TCryptographicLibrary* a = value;
        // Walks up at most 22 ancestors from the new parent looking for this registry. The check
        // throws before anything is changed.
        for (int i = 0; a && i <= 21; ++i, a = a->FParentLibrary)
            if (a == this)
                throw TCipherError("Circular TCryptographicLibrary chaining is prohibited.");
        int parentLevels = 0;
        for (const TCryptographicLibrary* p = value; p; p = p->FParentLibrary)
            ++parentLevels;
        // The total counts the levels below this registry, this registry itself and the new
        // parent's chain including the parent. For example, a height of 1 under a root parent
        // gives 1 + 1 + 1 = 3, which must not exceed MaxDepth.
        if (Height() + 1 + parentLevels > MaxDepth)
            throw TCipherError(QStringLiteral("TCryptographicLibrarys cannot chain more than %1 deep.").arg(MaxDepth));
    }
    TCryptographicLibrary* old = FParentLibrary;
    // This registry is unlinked from the old parent's children before it joins the new parent's
    // list, so it is never listed under two parents.
    if (old) {
        auto& siblings = old->FChildLibraries;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    FParentLibrary = value;
    if (value)
        value->FChildLibraries.push_back(this);
    // Both trees are told, because each has gained or lost algorithms.
    if (old)
        old->ProgIdsChanged();
    if (value)
        value->ProgIdsChanged();
}

} // namespace qm
