#include "app/StartWarmUp.h"

#include <QDBusConnection>
#include <fontconfig/fontconfig.h>

namespace qm {

TWarmUp::TWarmUp(void (*job)())
    : FThread(job)
{
}

TWarmUp::~TWarmUp()
{
    if (FThread.joinable())
        FThread.join();
}

void SetUpFonts() { FcInit(); }

void ConnectSessionBus() { (void)QDBusConnection::sessionBus(); }

} // namespace qm
