#pragma once
#include <cstddef>

namespace qm {

// Makes the pages of a freshly allocated buffer present for writing in one
// step, before a decoder fills it row by row: the system then maps them
// together instead of stopping the writer at the first touch of each page
// (some hundred stops for a picture of a few hundred thousand pixels, each
// costly on a virtual machine). Only whole pages inside the buffer are
// asked for; where the system cannot do it, nothing happens and the pages
// come as they are touched.
void PrefaultForWriting(void* buffer, std::size_t size);

} // namespace qm
