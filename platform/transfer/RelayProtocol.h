#pragma once

// What the transfer relay and its clients say to each other over HTTP on
// 127.0.0.1. Every request carries the API key; every request about an offer
// carries the token that the relay gave that side (the sender when it made
// the offer, the receiver when it claimed it).
//
//   GET  /ping                        -> 200 RelayBanner
//   POST /offers          {name,size} -> 201 {key, token}          (sender)
//   POST /offers/<key>/claim          -> 200 {name, size, token}   (receiver; 404 unknown or taken)
//   GET  /offers/<key>/state?since=s&hold=ms -> 200 {state}; held (up to ms) while the state is still s
//   PUT  /offers/<key>/data  <bytes>  -> 200 delivered, 410 cancelled, 409 failed (sender)
//   GET  /offers/<key>/data           -> 200 <bytes>               (receiver)
//   POST /offers/<key>/cancel?reason=cancel|error|expired -> 200
//
// Sizes travel as decimal text. Names are UTF-8.
namespace qm::RelayProtocol {

inline constexpr const char* ApiKeyHeader = "X-Transfer-Api-Key";
inline constexpr const char* ClientHeader = "X-Transfer-Client";
inline constexpr const char* TokenHeader = "X-Transfer-Token";
inline constexpr const char* RelayBanner = "quillmere-transfer-relay 1";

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

inline constexpr int KeyDigits = 9;

} // namespace qm::RelayProtocol
