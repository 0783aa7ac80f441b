#pragma once
#include "TempHome.h"

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace qm::test {

// The test photograph of a face (public domain), taken out of a Debian
// package into the build folder by scripts/fixtures.sh.
inline QString AstronautPath() { return BinaryDir() + QStringLiteral("/fixtures/astronaut.png"); }

inline QImage Astronaut()
{
    QImage img(AstronautPath());
    EXPECT_FALSE(img.isNull()) << "missing fixture " << AstronautPath().toStdString()
                               << " (scripts/fixtures.sh <build-dir> takes it out of python3-skimage)";
    return img;
}

} // namespace qm::test
