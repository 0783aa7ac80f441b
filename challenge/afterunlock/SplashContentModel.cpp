/*
 * One function-local static TSplashContent, built on first call and returned to every caller.
 */
#include "challenge/afterunlock/SplashContentModel.h"

namespace qm::Model {

TSplashContent& SplashContent()
{
    static TSplashContent content;
    return content;
}

} // namespace qm::Model
