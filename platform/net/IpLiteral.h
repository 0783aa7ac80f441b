#pragma once
#include <QString>

#include <array>
#include <cstdint>

namespace qm {

enum TIpFamily { ipfNone, ipfV4, ipfV6 };

// An IP address written as text, read the way the program's hosts are
// read when it decides what counts as an address and what as this machine.
//
// IPv4 takes the classic forms the system's resolver takes as well: one to
// four parts, each decimal, octal ("017") or hexadecimal ("0x7f"), the last
// filling the bytes left ("127.1" is 127.0.0.1, "2130706433" too). IPv6 is
// the textual form with "::" and an IPv4 tail, optionally followed by a
// zone ("fe80::1%eth0"), which is kept as given. The text must be the
// address alone: no blanks, no signs, no brackets (callers strip "[...]").
// An IPv4-mapped IPv6 address ("::ffff:127.0.0.1") stays IPv6 but counts as
// the IPv4 address it carries for IsLoopback.
struct TIpLiteral {
    TIpFamily Family = ipfNone;
    std::array<std::uint8_t, 16> Bytes{}; // IPv4: the first four, network order
    QString Zone;                         // IPv6 only: what followed "%"

    bool IsNull() const { return Family == ipfNone; }
    // 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104.
    bool IsLoopback() const;
    // The canonical text: dotted decimal; IPv6 in lower case with the longest
    // run of two or more zero groups as "::", an IPv4 tail for "::ffff:a.b.c.d"
    // and "::a.b.c.d", and "%zone" when one was given.
    QString ToString() const;
};

TIpLiteral ParseIpLiteral(const QString& text);

} // namespace qm
