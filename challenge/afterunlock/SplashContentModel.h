#pragma once
#include "core/services/PartnerContentService.h"

namespace qm::Model {

// The pictures and texts of the last partner-content rotation
// (PartnerContent().LoadAndRotateSplashImages), shown by the after-unlock
// screens: the start picture, the thank-you picture, their found-flags,
// the message and the partner's name. UI thread.
TSplashContent& SplashContent();

} // namespace qm::Model
