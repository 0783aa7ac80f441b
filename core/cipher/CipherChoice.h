#pragma once
#include "core/cipher/CipherInterfaces.h"

namespace qm {

// What a cipher choice reports about itself.
struct TCipherChoiceParams {
    QString CipherDisplayName;
    bool isBlockCipher = false;
    QString StreamCipherId;
    QString BlockCipherId;
};

// One selectable cipher of a registry: a stream cipher alone, or a block
// adapter with one block cipher. As a selector it answers its block cipher
// and no chaining mode, which is what the stream cipher is parameterised
// with.
class TCipherChoice : public IBlockCipherSelector {
public:
    TCipherChoice(IStreamCipherPtr streamCipher, IBlockCipherPtr blockCipher);

    IBlockCipherPtr GetBlockCipher() const override { return FBlockCipher; }
    IBlockChainingModelPtr GetChainMode() const override { return nullptr; }

    TCipherChoiceParams GetChoiceParams() const;
    QString DisplayName() const { return FDisplayName; }
    IStreamCipherPtr StreamCipher() const { return FStreamCipher; }
    // The stream cipher parameterised with this choice (the stream cipher
    // itself when it takes no parameters).
    IStreamCipherPtr ParamStreamCipher() const { return FParamStreamCipher; }
    bool isBlockCipher() const { return FBlockCipher != nullptr; }

private:
    IStreamCipherPtr FStreamCipher;
    IBlockCipherPtr FBlockCipher;
    IStreamCipherPtr FParamStreamCipher;
    QString FDisplayName;
};
using TCipherChoicePtr = std::shared_ptr<TCipherChoice>;

// A selectable chaining mode or hash, with the name a list shows for it.
template <typename P>
struct TAlgorithmChoice {
    QString DisplayName;
    P Algorithm;
};
using TChainChoice = TAlgorithmChoice<IBlockChainingModelPtr>;
using THashChoice = TAlgorithmChoice<IHashDscPtr>;

} // namespace qm
