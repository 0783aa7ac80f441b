#pragma once
#include "platform/net/PortHolders.h"

#include <QString>
#include <cstdint>

namespace qm {

// What the user reads while the endpoint cannot listen on its port: that
// the browser extension cannot reach Quillmere, which program holds the
// port (its name and account, as far as the system tells them; ownUid is
// this user's id), and that the port is taken as soon as it is free. With
// no holder found, the system's reason (error) is given.
QString PortTakenNotice(std::uint16_t port, const QList<TPortHolder>& holders, std::uint32_t ownUid,
                        const QString& error);

} // namespace qm
