/*
 * Paints the connector diagram in a fixed 430 x 445 coordinate space that is scaled to the
 * widget's real size, from a table of connectors whose pins are named lines, taps on one of two
 * supply buses, or unconnected. Each connector gets an outlined body, a title, a type and, for
 * every pin, a number and a contact. Line wires run out to a label; bus pins run left to their bus
 * and end in a junction dot. StateMark is a separate small ellipse widget whose fill and
 * accessible description follow SetRed. AddStateMarks places one mark per driven pin in window
 * coordinates, above the drawing.
 */
#include "diagbench/instruments/ConnectorDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <string_view>

namespace diagbench {
namespace {

// Logical drawing size; paintEvent scales it to the widget, so every coordinate in this file is in
// these units.
constexpr int kWidth = 430, kHeight = 445;
const QColor kWire(128, 0, 0);     // wires and labels, dark red
const QColor kOutline(0, 0, 255);  // connector outlines
constexpr int kPitch = 10;         // pin spacing

// What a pin carries.
enum class Pin { Line, TpuBus, GndBus, NotConnected };

struct PinInfo {
    Pin kind;
    const char* label;  // a line's name, or the supply it carries
};

struct Connector {
    const char* title;  // "X5 ШД"
    const char* type;   // "BH-10"
    int x, y;           // the connector body's top left; pin 1's centre is at y + 5
    std::array<PinInfo, 16> pins;
    // Pins actually drawn; entries past it stay value-initialised and are never read, so count
    // must not exceed the listed pins.
    int count;
};

// Builds a line pin; its label is drawn at the outer end of its wire.
constexpr PinInfo L(const char* label)
{
    return {Pin::Line, label};
}
// Labels of bus and unconnected pins are never drawn; each bus name appears once, under the bus's
// lower end.
constexpr PinInfo kTpu{Pin::TpuBus, "+12_TPU"};
constexpr PinInfo kGnd{Pin::GndBus, "GND"};
constexpr PinInfo kNc{Pin::NotConnected, ""};

// Positions in drawing pixels; pin n of a connector sits at y + 5 + 10 (n - 1),
// beside the marks that stand for it.
const Connector kConnectors[] = {
    {"X5 ШД",
     "BH-10",
     165,
     65,
     {L("M1_X"), L("M2_X"), L("M3_X"), L("M4_X"), L("+12_TPU"), kTpu, L("B_PRN"), kGnd, kNc, kNc},
     10},
    {"X6 ТПГ",
     "BH-16",
     165,
     235,
     {kTpu, kTpu, L("WR_PRN"), kNc, kGnd, L("PRN_IMP"), kGnd, kGnd, L("+5В"), kGnd, kNc, L("CL_PRN"), kTpu, L("D_PRN"),
      kTpu, kTpu},
     16},
    {"X9 ЭКЛЗ",
     "BH-10",
     389,
     61,
     {L("GND"), L("+5В"), L("SDA_BFP"), L("SCL_BFP"), kNc, kNc, kNc, kNc, L("RES_H"), kNc},
     10},
    {"X10 ДЯ", "RP-3", 389, 243, {L("CASE_2"), L("+12В")}, 2},
};

// The two buses of X5 and X6 run down the left edge.
constexpr int kTpuBusX = 14, kGndBusX = 28;
// The bus names are drawn just below kBusBottom, at 416 and 428.
constexpr int kBusTop = 60, kBusBottom = 412;

}  // namespace

ConnectorDrawing::ConnectorDrawing(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectorImage"));
    setAccessibleName(QStringLiteral("Схема разъемов периферийных устройств"));
    // This holds only because paintEvent fills the whole rect white before drawing anything.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ConnectorDrawing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale need not be uniform: a widget 860 x 445 doubles x only, which stretches text and
    // contacts sideways.
    p.scale(static_cast<double>(width()) / kWidth, static_cast<double>(height()) / kHeight);

    // Pixel sizes are in drawing units, so text scales with the widget.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(9);
    QFont titleFont = font;
    titleFont.setPixelSize(11);
    titleFont.setBold(true);
    const QPen wire(kWire, 1);
    const QPen outline(kOutline, 1.5);

    // Buses.
    p.setPen(wire);
    p.setFont(font);
    p.drawLine(QPointF(kTpuBusX, kBusTop), QPointF(kTpuBusX, kBusBottom));
    p.drawLine(QPointF(kGndBusX, kBusTop), QPointF(kGndBusX, kBusBottom));
    p.drawText(QRectF(0, kBusBottom + 4, 60, 12), Qt::AlignLeft, QStringLiteral("+12_TPU"));
    p.drawText(QRectF(kGndBusX - 4, kBusBottom + 16, 40, 12), Qt::AlignLeft, QStringLiteral("GND"));

    for (const Connector& c : kConnectors) {
        // For a BH-10 the body is 104 tall, from y - 2 to y + 102, which encloses pin 10's centre
        // at y + 95.
        const int bodyHeight = c.count * kPitch + 4;
        // Body, title and type.
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(c.x, c.y - 2, 28, bodyHeight));
        p.setFont(titleFont);
        p.setPen(kWire);
        // A 110-wide box from x - 40 centres the text on x + 15, about the middle of the 28-wide
        // body.
        p.drawText(QRectF(c.x - 40, c.y - 20, 110, 14), Qt::AlignCenter, QString::fromUtf8(c.title));
        p.setFont(font);
        p.drawText(QRectF(c.x - 40, c.y + bodyHeight, 110, 12), Qt::AlignCenter, QString::fromUtf8(c.type));

        // X5 and X6 (x 165) start their wires at 40, just right of the buses; X9 and X10 (x 389)
        // start theirs at 250, which leaves room for the labels.
        const bool nearBus = c.x < 200;
        const double wireEnd = nearBus ? 40 : 250;
        for (int i = 0; i < c.count; ++i) {
            const PinInfo& pin = c.pins[i];
            // Example: X6 pin 12 sits at 235 + 5 + 10 * 11 = 350.
            const double y = c.y + 5 + kPitch * i;
            // Pin number inside the body, and the contact.
            p.setPen(outline);
            p.drawText(QRectF(c.x + 10, y - 5, 16, 10), Qt::AlignCenter, QString::number(i + 1));
            p.drawEllipse(QPointF(c.x + 5, y), 2, 2);
            p.setPen(wire);
            switch (pin.kind) {
            case Pin::Line:
                // The wire ends at x + 3, the left edge of the contact of radius 2 centred at x +
                // 5.
                p.drawLine(QPointF(wireEnd, y), QPointF(c.x + 3, y));
                p.drawText(QRectF(wireEnd + 2, y - 10, 90, 10), Qt::AlignLeft | Qt::AlignBottom,
                           QString::fromUtf8(pin.label));
                break;
            case Pin::TpuBus:
            case Pin::GndBus: {
                const double busX = pin.kind == Pin::TpuBus ? kTpuBusX : kGndBusX;
                p.drawLine(QPointF(busX, y), QPointF(c.x + 3, y));
                // The junction dot is filled; the brush is then cleared so that the next contacts
                // stay hollow.
                p.setBrush(kWire);
                p.drawEllipse(QPointF(busX, y), 1.8, 1.8);
                p.setBrush(Qt::NoBrush);
                break;
            }
            // An unconnected pin gets only an 11-unit stub up to its contact.
            case Pin::NotConnected: p.drawLine(QPointF(c.x - 8, y), QPointF(c.x + 3, y)); break;
            }
        }
    }
}

StateMark::StateMark(QWidget* parent, const char* objectName, const QString& pin, QPoint at, bool red)
    : QWidget(parent), red_(red)
{
    setObjectName(QString::fromLatin1(objectName));
    // Example: "M1_Led, X5:1", so a mark can be found by name and pin.
    setAccessibleName(QString::fromLatin1(objectName) + QStringLiteral(", ") + pin);
    setGeometry(at.x(), at.y(), 8, 4);
    SetRed(red);
}

void StateMark::SetRed(bool red)
{
    red_ = red;
    // The colour is also exposed as text, so it can be read without looking at pixels.
    setAccessibleDescription(red ? QStringLiteral("красная") : QStringLiteral("белая"));
    update();
}

void StateMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 0.8));
    p.setBrush(red_ ? QColor(255, 0, 0) : QColor(255, 255, 255));
    // The half-pixel inset keeps the 0.8 pen inside the 8 x 4 widget.
    p.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}

void AddStateMarks(QWidget* window)
{
    struct Mark {
        const char* name;
        int x, y;
        const char* pin;
    };
    // With the drawing unscaled at (224, 8), each mark sits just left of its pin: X5 pin 1 is at
    // 65 + 5 + 8 = 78 in the window, and M1_Led spans 76 ... 80, ending at 387, just before the
    // body at 389.
    static const Mark kMarks[] = {
        {"M1_Led", 379, 76, "X5:1"},
        {"M2_Led", 379, 86, "X5:2"},
        {"M3_Led", 379, 96, "X5:3"},
        {"M4_Led", 379, 106, "X5:4"},
        {"TPU12v_x55_Led", 379, 116, "X5:5"},
        {"TPU12v_x56_Led", 379, 126, "X5:6"},
        {"BPrn_Led", 379, 136, "X5:7"},
        {"TPU12v_x61_Led", 379, 246, "X6:1"},
        {"TPU12v_x62_Led", 379, 256, "X6:2"},
        {"WrPrn_Led", 379, 266, "X6:3"},
        {"PrnImp_Led", 379, 296, "X6:6"},
        {"CLPrn_Led", 382, 356, "X6:12"},
        {"TPU12v_x613_Led", 382, 366, "X6:13"},
        {"DPrn_Led", 382, 376, "X6:14"},
        {"TPU12v_x615_Led", 382, 386, "X6:15"},
        {"TPU12v_x616_Led", 382, 396, "X6:16"},
        {"SdaBfp_Led", 603, 92, "X9:3"},
        {"SclBfp_Led", 603, 102, "X9:4"},
        {"Case_Led", 603, 254, "X10:1"},
    };
    for (const Mark& m : kMarks) {
        auto* mark = new StateMark(window, m.name, QString::fromLatin1(m.pin), QPoint(m.x, m.y),
                                   std::string_view(m.name) == "PrnImp_Led");
        // Puts each mark above its siblings, so the drawing cannot cover it, whichever was created
        // first.
        mark->raise();
    }
}

}  // namespace diagbench
