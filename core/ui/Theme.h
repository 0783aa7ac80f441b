#pragma once
#include <QColor>
#include <QFont>

namespace qm::Theme {

// The program's palette and type, shared by every window.
inline const QColor Ink{0x02, 0x56, 0x84};        // texts and headings ($FF025684)
inline const QColor Outline{0x00, 0x56, 0x83};    // strokes ($FF005683)
inline const QColor Accent{0x23, 0xB1, 0x8C};     // confirm buttons ($FF23B18C)
inline const QColor Hover{0xA6, 0xCF, 0xE4};      // pressed and hovered buttons ($FFA6CFE4)
inline const QColor Muted{0x5E, 0x7A, 0x8C};      // detail lines
inline const QColor Card{0xFF, 0xFF, 0xFF};       // cards and rows
inline const QColor CardLine{0xD5, 0xE5, 0xEE};   // thin separators
inline const QColor Dim{0x00, 0x00, 0x00, 0x55};  // the veil behind the hint bubble ($55000000)

// DejaVu Sans at a pixel size of the 360 x 527 design.
QFont DesignFont(qreal pixelSize, bool bold = false);

// A style sheet colour "#rrggbb" or "rgba(...)".
QString Css(const QColor& c);

} // namespace qm::Theme
