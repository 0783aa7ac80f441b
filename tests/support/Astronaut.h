#pragma once
#include "TempHome.h"

#include <QImage>
#include <QPainter>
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

// The astronaut made k times smaller with her face's centre (224, 120 in
// her picture) brought to faceAt of a 512 x 512 photograph, whose backdrop
// is the lower part of her picture enlarged: a photograph with a small face
// (k 0.4 at the middle), or with half a face at its edge.
inline QImage AstronautIn512(const QImage& astronaut, double k, QPointF faceAt)
{
    QImage photo(512, 512, QImage::Format_ARGB32);
    photo.fill(Qt::black);
    QPainter p(&photo);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, 512, 512), astronaut, QRectF(0, 300, 212, 212));
    p.drawImage(QRectF(faceAt - QPointF(224, 120) * k, QSizeF(astronaut.size()) * k), astronaut);
    p.end();
    return photo;
}

} // namespace qm::test
