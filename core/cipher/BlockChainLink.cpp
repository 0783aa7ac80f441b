#include "core/cipher/BlockChainLink.h"

namespace qm {

TBlockChainLink::TBlockChainLink(TSymetricKeyPtr key, IBlockCodecPtr cipher, const TMemoryStream& iv)
    : FKey(std::move(key)), FCV(iv.Bytes()), FCipher(std::move(cipher))
{
}

TBlockChainLink::~TBlockChainLink()
{
    BurnBytes(FCV);
}

void TBlockChainLink::Burn()
{
    BurnBytes(FCV);
    FKey.reset();
}

void TBlockChainLink::Reset(const TMemoryStream& iv)
{
    BurnBytes(FCV);
    FCV = iv.Bytes();
}

} // namespace qm
