/*
 * Draws the tool-bar pictures and the program icon at run time with QPainter onto transparent
 * pixmaps. Draw chooses one drawing per ToolPicture on a 28 × 28 pixmap, using Chip for the
 * chip-shaped pictures and Outline for filled polygons. Antialiasing is on throughout, and several
 * outlines use half-pixel coordinates so that 1-px strokes land on pixel centres.
 */
#include "diagbench/shell/Pictures.h"

#include <QPainter>
#include <QPixmap>

namespace diagbench {

namespace {

// This matches the 28 × 28 icon size that the main window gives its tool buttons.
constexpr int kSize = 28;

// A chip seen from above: body, pins on both long sides, a label.
void Chip(QPainter& p, const QString& label, const QColor& body)
{
    p.setPen(QPen(QColor(90, 90, 90), 1));
    // Five pin pairs sit at x = 6, 10, 14, 18 and 22. They are drawn before the body, which spans
    // y 6.5..21.5, so the body covers their inner ends.
    for (int i = 0; i < 5; ++i) {
        const int x = 6 + i * 4;
        p.fillRect(x, 3, 2, 4, QColor(170, 170, 170));
        p.fillRect(x, 21, 2, 4, QColor(170, 170, 170));
    }
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3.5, 6.5, 21, 15), 1.5, 1.5);
    p.setBrush(QColor(200, 200, 200));
    // A small light dot near the top-left corner marks pin 1.
    p.drawEllipse(QPointF(6.5, 10.5), 1.2, 1.2);
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    // Labels longer than two characters get a 7-px font so that three letters fit the 22-px text
    // box.
    f.setPixelSize(label.size() > 2 ? 7 : 8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 8, 22, 13), Qt::AlignCenter, label);
}

// A closed shape with a thin outline.
void Outline(QPainter& p, std::initializer_list<QPointF> corners, const QColor& line, const QColor& fill)
{
    p.setPen(QPen(line, 1.2));
    p.setBrush(fill);
    // drawPolygon closes the shape itself, so the last corner need not repeat the first.
    p.drawPolygon(QPolygonF(QList<QPointF>(corners)));
}

QPixmap Draw(ToolPicture picture)
{
    QPixmap pm(kSize, kSize);
    // The transparent fill lets the button's background show around the picture.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
    case ToolPicture::GoAll:  // a green "play" triangle
        Outline(p, {{8, 4}, {24, 14}, {8, 24}}, QColor(0, 90, 0), QColor(40, 170, 40));
        break;
    case ToolPicture::RS: {  // a nine-pin D connector
        Outline(p, {{2, 8}, {26, 8}, {23, 21}, {5, 21}}, QColor(60, 60, 60), QColor(190, 190, 200));
        p.setBrush(QColor(40, 40, 40));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(6.5 + i * 3.8, 12), 1.2, 1.2);
        // The four lower pins are offset by half a step (8.4 - 6.5 = 1.9) so they sit between the
        // five upper ones.
        for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(8.4 + i * 3.8, 17), 1.2, 1.2);
        break;
    }
    case ToolPicture::Ram: Chip(p, QStringLiteral("ОЗУ"), QColor(40, 60, 130)); break;
    case ToolPicture::Rom: Chip(p, QStringLiteral("ПЗУ"), QColor(120, 40, 40)); break;
    case ToolPicture::Em: Chip(p, QStringLiteral("DD3"), QColor(50, 50, 50)); break;
    case ToolPicture::Bfp: Chip(p, QStringLiteral("БФП"), QColor(30, 100, 60)); break;
    case ToolPicture::Timer: {  // a clock face
        p.setPen(QPen(QColor(50, 50, 50), 1.5));
        p.setBrush(QColor(255, 250, 220));
        p.drawEllipse(QPointF(14, 14), 11, 11);
        p.setPen(QPen(QColor(50, 50, 50), 1));
        for (int i = 0; i < 12; ++i) {
            p.save();
            p.translate(14, 14);
            // Each tick is drawn at the centre after a 30° turn; save and restore undo the turn
            // before the next tick.
            p.rotate(i * 30);
            // At every third tick (12, 3, 6 and 9 o'clock) the mark runs inward to radius 7.5
            // instead of 8.5, so it is longer.
            p.drawLine(QPointF(0, -9.5), QPointF(0, i % 3 ? -8.5 : -7.5));
            p.restore();
        }
        p.setPen(QPen(QColor(20, 20, 20), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(14, 7));
        // The hour hand points toward about 4 o'clock and the minute hand to 12; the red second
        // hand follows.
        p.drawLine(QPointF(14, 14), QPointF(19, 16));
        p.setPen(QPen(QColor(200, 0, 0), 1));
        p.drawLine(QPointF(14, 14), QPointF(9, 21));
        break;
    }
    case ToolPicture::Ind: {  // a seven-segment "8." on a dark window
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 40, 30));
        p.drawRoundedRect(QRectF(3, 2, 22, 24), 2, 2);
        p.setBrush(QColor(60, 240, 120));
        // The segments, in order, are top, upper right, lower right, bottom, lower left, upper
        // left and middle. All seven are lit, which reads as 8.
        const QRectF seg[] = {{9, 5, 9, 2},  {18, 7, 2, 7}, {18, 15, 2, 7}, {9, 22, 9, 2},
                              {7, 15, 2, 7}, {7, 7, 2, 7},  {9, 13.5, 9, 2}};
        for (const auto& r : seg) p.drawRect(r);
        p.drawEllipse(QPointF(22, 23), 1.3, 1.3);
        break;
    }
    case ToolPicture::Sound: {  // a loudspeaker with sound waves
        Outline(p, {{4, 11}, {9, 11}, {15, 5}, {15, 23}, {9, 17}, {4, 17}}, QColor(40, 40, 40), QColor(120, 120, 140));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 200), 1.5, Qt::SolidLine, Qt::RoundCap));
        // drawArc takes sixteenths of a degree: each arc starts at -50° and spans 100°, so it
        // opens toward the right, away from the speaker.
        p.drawArc(QRectF(12, 9, 8, 10), -50 * 16, 100 * 16);
        p.drawArc(QRectF(11, 5, 14, 18), -50 * 16, 100 * 16);
        break;
    }
    case ToolPicture::Clear: {  // a list sheet with a red cross
        p.setPen(QPen(QColor(80, 80, 80), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 2.5, 16, 22));
        p.setPen(QPen(QColor(150, 150, 150), 1));
        for (int y = 7; y <= 21; y += 4) p.drawLine(QPointF(7, y), QPointF(18, y));
        p.setPen(QPen(QColor(210, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
        // The two strokes cross at (19, 19), over the sheet's lower-right corner.
        p.drawLine(QPointF(14, 14), QPointF(24, 24));
        p.drawLine(QPointF(24, 14), QPointF(14, 24));
        break;
    }
    }
    return pm;
}

}  // namespace

QIcon DrawToolPicture(ToolPicture picture)
{
    return QIcon(Draw(picture));
}

QIcon ProgramIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A control board with a chip and a green tick.
    p.setPen(QPen(QColor(0, 70, 30), 1));
    p.setBrush(QColor(30, 130, 70));
    p.drawRoundedRect(QRectF(1.5, 4.5, 29, 23), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRectF(6, 9, 12, 14));
    p.setBrush(QColor(200, 200, 200));
    for (int i = 0; i < 4; ++i) {
        // Four pins on each side sit at y = 10, 13.5, 17 and 20.5.
        p.drawRect(QRectF(4, 10 + i * 3.5, 2, 1.5));
        p.drawRect(QRectF(18, 10 + i * 3.5, 2, 1.5));
    }
    p.setPen(QPen(QColor(255, 255, 255), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(19, 17), QPointF(23, 22), QPointF(29, 10)}));
    p.setPen(QPen(QColor(0, 200, 0), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The same tick is drawn twice: first 3 px wide in white, then 1.8 px in green on top, which
    // leaves a white rim.
    p.drawPolyline(QPolygonF({QPointF(19, 17), QPointF(23, 22), QPointF(29, 10)}));
    return QIcon(pm);
}

}  // namespace diagbench
