#pragma once
#include <QByteArray>
#include <QColor>

namespace qm::test {

// Picture bytes for tests of decoding: a real PNG of a solid colour, and the
// start of a PNG whose header announces any size (no pixel data follows
// that matches it).
QByteArray SolidPng(int width, int height, const QColor& color = Qt::gray);
QByteArray PngHeaderOnly(int width, int height);

} // namespace qm::test
