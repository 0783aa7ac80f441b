#pragma once
#include "core/cipher/CipherChoice.h"
#include "core/cipher/CipherInterfaces.h"
#include "core/cipher/SimpleBlockCipher.h"

#include <QStringList>

#include <type_traits>
#include <vector>

namespace qm {

class TCryptographicLibrary;

// A stream cipher defined by the registry's owner through three events.
class TCustomStreamCipher : public IStreamCipher {
public:
    using TGenerateKeyFunc = std::function<TSymetricKeyPtr(TStream& seed)>;
    using TStartEncryptFunc = std::function<std::unique_ptr<IStreamEncryptor>(const TSymetricKeyPtr&, TStream&)>;
    using TStartDecryptFunc = std::function<std::unique_ptr<IStreamDecryptor>(const TSymetricKeyPtr&, TStream&)>;

    explicit TCustomStreamCipher(TCryptographicLibrary* owner) : FOwner(owner) {}

    QString DisplayName() const override { return FDisplayName; }
    QString ProgId() const override { return FProgId; }
    TAlgorithmicFeatureSet Features() const override { return FFeatures; }
    QString DefinitionURL() const override { return {}; }
    QString WikipediaReference() const override { return {}; }
    TSymetricKeyPtr GenerateKey(TStream& seed) override;
    TSymetricKeyPtr LoadKeyFromStream(TStream*) override { return nullptr; }
    int SeedByteSize() const override { return FSeedByteSize; }
    IStreamCipherPtr Parameterize(const IBlockCipherSelector*) override { return nullptr; }
    std::unique_ptr<IStreamEncryptor> Start_Encrypt(const TSymetricKeyPtr& key, TStream& cipherText) override;
    std::unique_ptr<IStreamDecryptor> Start_Decrypt(const TSymetricKeyPtr& key, TStream& plainText) override;

    void SetDisplayName(const QString& value);
    void SetProgId(const QString& value);
    void SetFeatures(TAlgorithmicFeatureSet value);
    void SetSeedByteSize(int value);

private:
    TCryptographicLibrary* FOwner;
    QString FDisplayName;
    QString FProgId;
    TAlgorithmicFeatureSet FFeatures;
    int FSeedByteSize = -1;
};

// The registry of cipher algorithms, found by program identifier ("native.AES-256").
// Identifiers are compared ignoring case. A registry that cannot resolve an
// identifier asks its child registries. One thread at a time.
class TCryptographicLibrary {
public:
    static constexpr int MaxDepth = 10;

    TCryptographicLibrary();
    virtual ~TCryptographicLibrary();
    TCryptographicLibrary(const TCryptographicLibrary&) = delete;
    TCryptographicLibrary& operator=(const TCryptographicLibrary&) = delete;

    IStreamCipherPtr StreamCipherIntfc(const QString& progIdx) const;
    IBlockCipherPtr BlockCipherIntfc(const QString& progIdx) const;
    IBlockChainingModelPtr BlockChainingModelIntfc(const QString& progIdx) const;
    IHashDscPtr HashIntfc(const QString& progIdx) const;

    QString GetStreamCipherDisplayNames(const QString& progIdx) const;
    QString GetBlockCipherDisplayNames(const QString& progIdx) const;
    QString GetChainModesDisplayNames(const QString& progIdx) const;
    QString GetHashDisplayNames(const QString& progIdx) const;

    void RegisterStreamCipher(const IStreamCipherPtr& registrant);
    void RegisterBlockCipher(const IBlockCipherPtr& registrant);
    void RegisterBlockChainingModel(const IBlockChainingModelPtr& registrant);
    void RegisterHash(const IHashDscPtr& registrant);
    // Makes a simple block cipher of the class TCls (a TSimpleBlockCipher)
    // with this identity, name, features and block size, registers it as
    // RegisterBlockCipher does and gives it back.
    template <class TCls>
    std::shared_ptr<TCls> RegisterSimpleBlockTransform(const QString& progId1, const QString& displayName1,
                                                       TAlgorithmicFeatureSet features1, int blockSizeInBytes1)
    {
        static_assert(std::is_base_of_v<TSimpleBlockCipher, TCls>, "a simple block transform is a TSimpleBlockCipher");
        auto cipher = std::make_shared<TCls>(progId1, displayName1, features1, blockSizeInBytes1);
        RegisterBlockCipher(cipher);
        return cipher;
    }
    void DeregisterStreamCipher(const IStreamCipherPtr& registrant);
    void DeregisterBlockCipher(const IBlockCipherPtr& registrant);
    void DeregisterBlockChainingModel(const IBlockChainingModelPtr& registrant);
    void DeregisterHash(const IHashDscPtr& registrant);

    void RegisterWatcher(ICryptographicLibraryWatcher* registrant);
    void DegisterWatcher(ICryptographicLibraryWatcher* registrant);
    void ProgIdsChanged(int stackLimit = 100);

    // Program identifiers and display names of the entries, in order.
    QStringList StreamCiphers_ByProgId() const;
    QStringList StreamCiphers_ByDisplayName() const;
    QStringList BlockCiphers_ByProgId() const;
    QStringList BlockCiphers_ByDisplayName() const;
    QStringList ChainModes_ByProgId() const;
    QStringList ChainModes_ByDisplayName() const;
    QStringList Hashs_ByProgId() const;
    QStringList Hashs_ByDisplayName() const;

    // What a user interface would offer, this registry's and its children's
    // entries, each program identifier once and each shown name once, none
    // marked afForRunTimeOnly. Ciphers: the custom stream cipher first (when
    // it has a program identifier), then every stream cipher, a block adapter
    // once with every block cipher.
    std::vector<TCipherChoicePtr> GetCipherChoices() const;
    std::vector<TChainChoice> GetChainChoices() const;
    std::vector<THashChoice> GetHashChoices() const;

    static QString ComputeCipherDisplayName(const IStreamCipherPtr& sCipher, const IBlockCipherPtr& bCipher);
    static QString ComputeChainDisplayName(const IBlockChainingModelPtr& mode);
    static QString ComputeHashDisplayName(const IHashDscPtr& hash);

    TCryptographicLibrary* ParentLibrary() const { return FParentLibrary; }
    // Throws when the tree would be deeper than MaxDepth or would loop.
    void SetParentLibrary(TCryptographicLibrary* value);
    const std::vector<TCryptographicLibrary*>& ChildLibraries() const { return FChildLibraries; }

    TCustomStreamCipher& CustomStreamCipher() { return *FCustomCipher; }

    QString About() const { return QStringLiteral("About ..."); }

    // Events behind the custom stream cipher; null answers when unset.
    TCustomStreamCipher::TGenerateKeyFunc OnCustomCipherGenerateKey;
    TCustomStreamCipher::TStartEncryptFunc OnCustomCipherStart_Encrypt;
    TCustomStreamCipher::TStartDecryptFunc OnCustomCipherStart_Decrypt;

protected:
    virtual void StockStreamCiphers();
    virtual void StockBlockCiphers();
    virtual void StockHashes();
    virtual void StockChainModes();

private:
    int Height() const; // levels of children below, at most MaxDepth
    // This registry's entries, then its children's (depth first), each
    // program identifier once.
    struct TAllAlgorithms;
    void CollectAlgorithms(TAllAlgorithms& into) const;

    std::vector<IStreamCipherPtr> FStreamCiphers;
    std::vector<IBlockCipherPtr> FBlockCiphers;
    std::vector<IBlockChainingModelPtr> FChainModes;
    std::vector<IHashDscPtr> FHashes;
    std::shared_ptr<TCustomStreamCipher> FCustomCipher;
    std::vector<ICryptographicLibraryWatcher*> FWatchers;
    bool FisDestroying = false;
    TCryptographicLibrary* FParentLibrary = nullptr;
    std::vector<TCryptographicLibrary*> FChildLibraries;
};

} // namespace qm
