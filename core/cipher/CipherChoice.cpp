/*
 * Builds a cipher choice once: the stream cipher is parameterised with the choice itself as
 * selector, and the display name comes from that result.
 */
#include "core/cipher/CipherChoice.h"
#include "core/cipher/CryptographicLibrary.h"

namespace qm {

TCipherChoice::TCipherChoice(IStreamCipherPtr streamCipher, IBlockCipherPtr blockCipher)
    : FStreamCipher(std::move(streamCipher)), FBlockCipher(std::move(blockCipher))
{
    FParamStreamCipher = FStreamCipher->Parameterize(this);
    if (!FParamStreamCipher)
        FParamStreamCipher = FStreamCipher;
    FDisplayName = TCryptographicLibrary::ComputeCipherDisplayName(FParamStreamCipher, FBlockCipher);
}

TCipherChoiceParams TCipherChoice::GetChoiceParams() const
{
    // The block-cipher id is empty for a stream cipher alone.
    return {FDisplayName, isBlockCipher(), FStreamCipher->ProgId(), FBlockCipher ? FBlockCipher->ProgId() : QString()};
}

} // namespace qm
