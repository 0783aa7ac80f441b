#pragma once
#include "challenge/decoys/PortraitSpec.h"

#include <QImage>

namespace qm {

// Paints a 240 x 240 head-and-shoulders portrait of the spec. The same spec
// gives the same picture.
QImage DrawPortrait(const TPortraitSpec& spec);

} // namespace qm
