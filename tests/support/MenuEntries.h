#pragma once
#include "core/ui/QMRectangle.h"

#include <QFontMetrics>
#include <QList>
#include <QWidget>
#include <gtest/gtest.h>

namespace qm::test {

// Every entry of an overlay menu lies inside it with its caption whole in
// the room its button draws it in, in type of pixelSize where that is not
// 0; gives the lines all the captions take.
inline int CheckMenuEntries(const QWidget* menu, const QList<TQMRectangle*>& entries, int pixelSize)
{
    int lines = 0;
    for (const TQMRectangle* b : entries) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_TRUE(menu->rect().contains(b->geometry()));
        const int room = TQMRectangle::TextRoom(b->width());
        const QFontMetrics fm(b->font());
        const QRect text = fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, b->text());
        EXPECT_LE(text.width(), room);
        EXPECT_LE(text.height(), b->height() - 4);
        if (pixelSize != 0) {
            EXPECT_EQ(b->font().pixelSize(), pixelSize);
        }
        lines += text.height() / fm.lineSpacing();
    }
    return lines;
}

} // namespace qm::test
