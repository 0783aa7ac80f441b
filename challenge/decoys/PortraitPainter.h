#pragma once
#include "challenge/decoys/PortraitSpec.h"

#include <QImage>

namespace qm {

// Paints a 240 x 240 head-and-shoulders portrait from its description. The same description
// gives the same picture.
QImage DrawPortrait(const TPortraitSpec& spec);

} // namespace qm
