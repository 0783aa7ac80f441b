#pragma once
#include "core/cipher/BlockChainLink.h"
#include "core/cipher/CipherInterfaces.h"

#include <functional>

namespace qm {

// Common base of the stream adapter's encryptors and decryptors: takes the
// message in portions of any size, fills blocks and hands them to the
// chaining state. Whole blocks that arrive together go to the chaining state
// as one run. A holding one keeps the last full block back until it knows
// whether more data follows, so that the final blocks can be treated
// together.
class TEncryptorDecryptor {
public:
    TEncryptorDecryptor(IBlockCipherPtr blockCipher, IBlockChainingModelPtr chaining, const TSymetricKeyPtr& key,
                        TStream& emission, bool encrypting, bool holdsBack);
    virtual ~TEncryptorDecryptor();
    TEncryptorDecryptor(const TEncryptorDecryptor&) = delete;
    TEncryptorDecryptor& operator=(const TEncryptorDecryptor&) = delete;

protected:
    // Transforms emitLen bytes (-1: one block) of source and writes them.
    void Emit(const std::uint8_t* source, int emitLen = -1);
    void Emit_1stBuffer();
    void SetModeFlags(const TChainingFeatureSet& features);
    // Makes the chain state of the message (from FIV) on first need: the
    // state this object kept of the same mode, started again, or a new one.
    void MakeChainState(const IBlockChainingModelPtr& mode);
    // Takes count bytes of the message, emitting every full block (every
    // one but the last when holding).
    void Absorb(const std::uint8_t* data, std::int64_t count);
    // Chooses the mode for the end of a nonce message and emits what is held
    // back; gives false when a partial last block under a block mode is left
    // for the caller's ciphertext stealing (the chain state is then made).
    bool EmitHeldBack(const char* marshallingError);
    // Our ciphertext stealing of the held block and the partial one after
    // it, both chained on the block before them.
    void StealFinalBlocks();
    bool IsKeyStreamMode() const;
    // Burns the buffers and the chain state and starts a new message. The
    // chain states are kept, wiped, for the next message of their mode.
    void ResetMessage();
    // Marks the start of a message's work (its first portion); until then,
    // since the last ResetMessage, nothing of a message is held and a reset
    // has nothing to burn.
    void BeginMessageWork() { FMessageHeld = true; }
    bool MessageHeld() const { return FMessageHeld; }
    // Hands the stream's bytes, from its start to its end, to take in pieces.
    static void ReadPieces(TStream& source, const std::function<void(const std::uint8_t*, std::int64_t)>& take);

    IBlockChainingModelPtr FChaining;
    int FBlockLen;
    // One block each, all in FBlocks (a single buffer that wipes itself).
    std::uint8_t* FEmitBuffer;
    std::uint8_t* FBuffer;
    std::uint8_t* F2ndBuffer;
    IBlockCodecPtr FCodec;
    IBlockCipherPtr FBlockCipher;
    int FLenBuffer = 0;
    TBlockChainLink* FChainState = nullptr; // the message's, once made; one of FStates
    TMemoryStream FIV;
    std::int64_t FDataCount = 0;
    bool FisAutoXOR = false;
    bool Fis8bitMode = false;
    bool FisEncrypting;
    TStream* FEmissionStream;
    TSymetricKeyPtr FKey;
    bool Fis2ndBufferFull = false;
    bool FisShortMessage = true;

private:
    // Runs length bytes (whole blocks outside the byte-wise mode) through the
    // chaining state from in to out (never the same memory).
    void Transform(const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    // Puts a block in the queue of blocks that go out in front of the next run.
    void Queue(const std::uint8_t* block);
    // Transforms the queued blocks and a run of whole blocks and writes them
    // together.
    void EmitRun(const std::uint8_t* data, std::size_t length);
    // FBuffer is full: queue it, or hold it (queueing the block held before).
    void TakeFullBuffer();

    bool FHoldsBack;
    bool FMessageHeld = false;
    TSecureBytes FBlocks;
    std::uint8_t* FQueue; // two blocks
    std::size_t FQueued = 0;
    TSecureBytes FRun;         // transformed blocks on their way out
    std::size_t FRunUsed = 0;  // bytes of FRun written since it was last wiped
    // Chain states kept from message to message, each with the mode it was
    // made of (the configured one, and the byte-wise one of short messages),
    // and the copy the final-block stealing works on.
    struct TKeptState {
        IBlockChainingModelPtr Mode;
        std::unique_ptr<TBlockChainLink> State;
    };
    TKeptState FStates[2];
    std::unique_ptr<TBlockChainLink> FStealCopy;
};

// The byte-wise mode used for nonce messages shorter than one block (one
// object for the whole program: a mode keeps no state of its own).
IBlockChainingModelPtr ShortNonKeyStreamingChainMode();

} // namespace qm
