#pragma once

// What the transfer relay and its clients say to each other over HTTP.
// Every request carries the API key; every request about an offer carries
// the token that the relay gave that side (the sender when it made the
// offer, the receiver when it claimed it). An offer is named by its id, a
// value derived from the transfer key that tells nothing of the key or of
// the payload key (TransferCipher.h); the description and the bytes are
// sealed by the sender and opened by the receiver, so the relay never holds
// anything readable.
//
//   GET  /ping                               -> 200 RelayBanner
//   POST /offers {id, size, description}     -> 201 {token}        (sender; 409 id in use,
//                                               429 {share, limit}: the share named holds its limit of open offers)
//   POST /offers/<id>/claim                  -> 200 {description, size, token}
//                                               (receiver; 404 wrong, unknown, taken, used or expired)
//   GET  /offers/<id>/state?since=s&hold=ms  -> 200 {state[, reason, side]}; held (up to ms) while the state is still s
//   PUT  /offers/<id>/data  <sealed bytes>   -> 200 delivered, 410 cancelled, 409 failed (sender)
//   GET  /offers/<id>/data                   -> 200 <sealed bytes> (receiver)
//   POST /offers/<id>/cancel?reason=cancel|error|expired|refused -> 200
//
// An ended offer's state names, where it is known, why it ended (reason)
// and whose doing or failing it was (side): a side's own cancel with the
// reason it gave, or what the relay saw. A 429 names the share that is
// full: the installation's (its name from its address), the address's, or
// the relay's whole.
//
// Sizes (of the sealed bytes) travel as decimal text, the description in
// Base64. Bodies other than the bytes are flat JSON objects of texts, at
// most 4 KiB; the head of a request at most 8 KiB. The relay answers one
// request per connection and closes it.
namespace qm::RelayProtocol {

inline constexpr const char* ApiKeyHeader = "X-Transfer-Api-Key";
inline constexpr const char* ClientHeader = "X-Transfer-Client";
inline constexpr const char* TokenHeader = "X-Transfer-Token";
inline constexpr const char* RelayBanner = "quillmere-transfer-relay 2";

// States of an offer, as the state request names them.
inline constexpr const char* StateWaiting = "waiting";     // no receiver yet
inline constexpr const char* StateClaimed = "claimed";     // a receiver took the key
inline constexpr const char* StateStreaming = "streaming"; // bytes are moving
inline constexpr const char* StateDone = "done";           // every byte reached the receiver
inline constexpr const char* StateCancelled = "cancelled"; // a side cancelled
inline constexpr const char* StateFailed = "failed";       // a side failed, or the bytes did not add up
inline constexpr const char* StateExpired = "expired";     // no receiver in time, or a side vanished

inline constexpr const char* ReasonCancel = "cancel";
inline constexpr const char* ReasonError = "error";
inline constexpr const char* ReasonExpired = "expired";
inline constexpr const char* ReasonRefused = "refused"; // a receiver refused the file's kind (a cancel)

// Why the relay itself ended an offer.
inline constexpr const char* ReasonStale = "stale";         // no sign of the side for a while
inline constexpr const char* ReasonSlow = "slow";           // the bytes moved below the least rate
inline constexpr const char* ReasonGone = "gone";           // the side's connection broke off
inline constexpr const char* ReasonSize = "size";           // the upload was not the size offered
inline constexpr const char* ReasonMemory = "memory";       // no memory for the transfer's pipe
inline constexpr const char* ReasonDisplaced = "displaced"; // it gave its place to a less served client

inline constexpr const char* SideSender = "sender";
inline constexpr const char* SideReceiver = "receiver";

// The shares a 429 names.
inline constexpr const char* ShareInstallation = "installation";
inline constexpr const char* ShareAddress = "address";
inline constexpr const char* ShareAll = "all";

} // namespace qm::RelayProtocol
