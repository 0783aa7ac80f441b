#include "core/cipher/EncryptorDecryptor.h"
#include "core/cipher/CFB8Bit.h"
#include "core/cipher/CipherError.h"

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

// Runs are transformed and written this many bytes at a time.
constexpr std::size_t RunPiece = 16384;
// Bytes of a stream other than a memory stream are read this many at a time.
constexpr std::int64_t ReadPiece = 4096;

} // namespace

IBlockChainingModelPtr ShortNonKeyStreamingChainMode()
{
    static const IBlockChainingModelPtr mode = std::make_shared<TCFB_8Bit>();
    return mode;
}

TEncryptorDecryptor::TEncryptorDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining,
                                         const TSymetricKeyPtr& key, TStream& emission, bool encrypting,
                                         bool holdsBack)
    : FChaining(std::move(chaining)), FBlockLen(blockCipher->BlockSize() / 8),
      FCodec(blockCipher->MakeBlockCodec(key)), FBlockCipher(std::move(blockCipher)), FisEncrypting(encrypting),
      FEmissionStream(&emission), FKey(key), FHoldsBack(holdsBack), FBlocks(5 * static_cast<std::size_t>(FBlockLen))
{
    FBuffer = FBlocks.data();
    F2ndBuffer = FBuffer + FBlockLen;
    FEmitBuffer = F2ndBuffer + FBlockLen;
    FQueue = FEmitBuffer + FBlockLen;
    SetModeFlags(FChaining->ChainingFeatures());
}

TEncryptorDecryptor::~TEncryptorDecryptor()
{
    BurnBytes(FRun);
    BurnBytes(FBlocks);
    FIV.Burn();
    for (TKeptState& kept : FStates)
        if (kept.State)
            kept.State->Burn();
    if (FStealCopy)
        FStealCopy->Burn();
    if (FCodec)
        FCodec->Burn();
}

void TEncryptorDecryptor::SetModeFlags(const TChainingFeatureSet& f)
{
    FisAutoXOR = f.Has(TChainingFeature::cfKeyStream) && f.Has(TChainingFeature::cfAutoXOR);
    Fis8bitMode = f.Has(TChainingFeature::cf8bit) && f.Has(TChainingFeature::cfKeyStream)
        && !f.Has(TChainingFeature::cfNoNounce);
}

bool TEncryptorDecryptor::IsKeyStreamMode() const
{
    return FChaining->ChainingFeatures().Has(TChainingFeature::cfKeyStream);
}

void TEncryptorDecryptor::Transform(const std::uint8_t* in, std::uint8_t* out, std::size_t length)
{
    if (FisEncrypting) {
        if (Fis8bitMode)
            FChainState->Encrypt_8bits(in, out, length);
        else
            FChainState->Encrypt_Blocks(in, out, length / static_cast<std::size_t>(FBlockLen));
    } else {
        if (Fis8bitMode)
            FChainState->Decrypt_8bits(out, in, length);
        else
            FChainState->Decrypt_Blocks(out, in, length / static_cast<std::size_t>(FBlockLen));
    }
    if (FisAutoXOR)
        for (std::size_t i = 0; i < length; ++i)
            out[i] ^= in[i];
}

void TEncryptorDecryptor::Emit(const std::uint8_t* source, int emitLen)
{
    if (emitLen < 0)
        emitLen = FBlockLen;
    // Outside the byte-wise mode a whole block is transformed, of which the
    // first emitLen bytes are written.
    Transform(source, FEmitBuffer, static_cast<std::size_t>(Fis8bitMode ? emitLen : FBlockLen));
    FEmissionStream->WriteBuffer(FEmitBuffer, emitLen);
}

void TEncryptorDecryptor::Emit_1stBuffer()
{
    if (FLenBuffer > 0)
        Emit(FBuffer, FLenBuffer);
    FLenBuffer = 0;
}

void TEncryptorDecryptor::Queue(const std::uint8_t* block)
{
    if (FQueued == 2)
        EmitRun(nullptr, 0);
    std::memcpy(FQueue + FQueued * static_cast<std::size_t>(FBlockLen), block, static_cast<std::size_t>(FBlockLen));
    ++FQueued;
}

void TEncryptorDecryptor::EmitRun(const std::uint8_t* data, std::size_t length)
{
    const std::size_t queued = FQueued * static_cast<std::size_t>(FBlockLen);
    if (queued + length == 0)
        return;
    MakeChainState(FChaining);
    const std::size_t room = queued + std::min(length, RunPiece);
    if (FRun.size() < room) // a growing buffer wipes what it leaves behind
        FRun.resize(std::max(room, std::min(2 * FRun.size(), RunPiece + 2 * static_cast<std::size_t>(FBlockLen))));
    if (queued > 0) {
        FRunUsed = std::max(FRunUsed, queued);
        Transform(FQueue, FRun.data(), queued);
        BurnMemory(FQueue, queued);
        FQueued = 0;
    }
    std::size_t at = queued;
    do {
        const std::size_t n = std::min(length, RunPiece);
        if (n > 0)
            Transform(data, FRun.data() + at, n);
        FRunUsed = std::max(FRunUsed, at + n);
        FEmissionStream->WriteBuffer(FRun.data(), static_cast<std::int64_t>(at + n));
        data += n;
        length -= n;
        at = 0;
    } while (length > 0);
}

void TEncryptorDecryptor::MakeChainState(const IBlockChainingModelPtr& mode)
{
    if (FChainState)
        return;
    // The configured mode keeps its state in the first slot, the byte-wise
    // mode of short messages in the second.
    TKeptState& kept = FStates[mode == FChaining ? 0 : 1];
    if (kept.State && kept.Mode == mode) {
        kept.State->Reset(FIV);
    } else {
        kept.State = FisEncrypting ? mode->Chain_EncryptBlock(FKey, FIV, FCodec)
                                   : mode->Chain_DecryptBlock(FKey, FIV, FCodec);
        kept.Mode = mode;
    }
    FChainState = kept.State.get();
}

void TEncryptorDecryptor::TakeFullBuffer()
{
    FisShortMessage = false;
    FLenBuffer = 0;
    if (!FHoldsBack) {
        Queue(FBuffer);
        return;
    }
    if (Fis2ndBufferFull)
        Queue(F2ndBuffer);
    std::swap(FBuffer, F2ndBuffer);
    Fis2ndBufferFull = true;
}

void TEncryptorDecryptor::Absorb(const std::uint8_t* data, std::int64_t count)
{
    // Full blocks are queued and go out with the next run of whole blocks,
    // or at the end of this call: one write for all of them.
    while (count > 0) {
        if (FLenBuffer > 0 || count < FBlockLen) {
            const std::int64_t move = std::min<std::int64_t>(FBlockLen - FLenBuffer, count);
            std::memcpy(FBuffer + FLenBuffer, data, static_cast<std::size_t>(move));
            data += move;
            count -= move;
            FLenBuffer += static_cast<int>(move);
            FDataCount += move;
            if (FLenBuffer == FBlockLen)
                TakeFullBuffer();
            continue;
        }
        // Whole blocks straight from the data, after the block held before
        // them; when holding, the last of them is held instead.
        const std::int64_t whole = count / FBlockLen * FBlockLen;
        const std::int64_t run = FHoldsBack ? whole - FBlockLen : whole;
        FisShortMessage = false;
        FDataCount += whole;
        if (FHoldsBack && Fis2ndBufferFull)
            Queue(F2ndBuffer);
        EmitRun(data, static_cast<std::size_t>(run));
        if (FHoldsBack) {
            std::memcpy(F2ndBuffer, data + run, static_cast<std::size_t>(FBlockLen));
            Fis2ndBufferFull = true;
        }
        data += whole;
        count -= whole;
    }
    EmitRun(nullptr, 0);
}

bool TEncryptorDecryptor::EmitHeldBack(const char* marshallingError)
{
    // Blocks still queued go out before the final ones, in the configured
    // mode (every absorbed piece empties the queue, so there are none after
    // a whole message).
    if (FQueued > 0)
        EmitRun(nullptr, 0);
    IBlockChainingModelPtr mode = FChaining;
    if (FisShortMessage && !IsKeyStreamMode())
        mode = ShortNonKeyStreamingChainMode();
    const bool keyStream = mode->ChainingFeatures().Has(TChainingFeature::cfKeyStream);
    SetModeFlags(mode->ChainingFeatures());
    MakeChainState(mode);

    if (FLenBuffer == 0) {
        if (!Fis2ndBufferFull)
            throw TCipherError(marshallingError);
        Emit(F2ndBuffer);
        Fis2ndBufferFull = false;
        return true;
    }
    if (keyStream) {
        if (Fis2ndBufferFull) {
            Emit(F2ndBuffer);
            Fis2ndBufferFull = false;
        }
        Emit_1stBuffer();
        return true;
    }
    return false;
}

void TEncryptorDecryptor::StealFinalBlocks()
{
    // Encrypting: X = E(Pn ^ C(n-1)), Y = E((P* | X[r..]) ^ C(n-1)); the
    // output is Y, then X[0..r). Decrypting, with Y and C* read: G = D(Y) ^
    // C(n-1) = P* | X[r..]; X = C* | G[r..]; Pn = D(X) ^ C(n-1); the output is
    // Pn, then G[0..r).
    const int r = FLenBuffer;
    // A copy of the state, still on C(n-1).
    if (FStealCopy && FStealCopy->SameKind(*FChainState))
        FStealCopy->Assign(*FChainState);
    else
        FStealCopy = FChainState->Clone();
    TBlockChainLink* const copy = FStealCopy.get();
    const auto transform = [this](TBlockChainLink& state, const std::uint8_t* in, std::uint8_t* out) {
        if (FisEncrypting)
            state.Encrypt_Block(in, out);
        else
            state.Decrypt_Block(out, in);
    };
    transform(*FChainState, F2ndBuffer, FEmitBuffer);
    std::memcpy(FBuffer + r, FEmitBuffer + r, static_cast<std::size_t>(FBlockLen - r));
    // Both final pieces go out in one write, from the queue's two blocks
    // (emptied before anything held back goes out; wiped after the write).
    const std::size_t last = static_cast<std::size_t>(FBlockLen) + static_cast<std::size_t>(r);
    transform(*copy, FBuffer, FQueue);
    std::memcpy(FQueue + FBlockLen, FEmitBuffer, static_cast<std::size_t>(r));
    FEmissionStream->WriteBuffer(FQueue, static_cast<std::int64_t>(last));
    BurnMemory(FQueue, last);
    copy->Wipe();
    Fis2ndBufferFull = false;
    FLenBuffer = 0;
}

void TEncryptorDecryptor::ResetMessage()
{
    BurnMemory(FBlocks.data(), FBlocks.size());
    BurnMemory(FRun.data(), FRunUsed);
    FRunUsed = 0;
    FQueued = 0;
    FCodec->Reset();
    FLenBuffer = 0;
    FDataCount = 0;
    FisShortMessage = true;
    Fis2ndBufferFull = false;
    if (FChainState)
        FChainState->Wipe(); // kept for the next message, which starts it again from its own vector
    FChainState = nullptr;
    SetModeFlags(FChaining->ChainingFeatures());
    FMessageHeld = false;
}

void TEncryptorDecryptor::ReadPieces(TStream& source,
                                     const std::function<void(const std::uint8_t*, std::int64_t)>& take)
{
    source.Seek(0);
    if (TMemoryStream* memory = source.AsMemoryStream()) {
        // A memory stream is taken where it lies.
        const std::int64_t size = memory->Size();
        memory->Seek(size);
        if (size > 0)
            take(memory->Memory(), size);
        return;
    }
    struct TPiece {
        std::uint8_t Bytes[ReadPiece];
        ~TPiece() { BurnMemory(Bytes, sizeof Bytes); }
    } piece;
    for (;;) {
        const std::int64_t n = source.Read(piece.Bytes, ReadPiece);
        if (n <= 0)
            break;
        take(piece.Bytes, n);
    }
}

} // namespace qm
