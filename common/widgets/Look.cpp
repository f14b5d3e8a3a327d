/*
 * Builds the shared look: a fixed 8-point sans-serif font, a modal OK box in that font, and
 * helpers that create labels, buttons and bevelled panels at absolute positions under a parent
 * that owns them.
 */
#include "common/widgets/Look.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace common {

QFont WindowFont(bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // The style hint lets font matching fall back to another sans-serif face when the named one is
    // not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setFont(WindowFont());
    box.exec();
}

QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, bool bold)
{
    auto* label = new QLabel(text, parent);
    if (bold) label->setFont(WindowFont(true));
    label->move(x, y);
    // The label is moved first and then sized to its text, so it keeps its top-left corner at (x,
    // y).
    label->adjustSize();
    return label;
}

QPushButton* AddButton(QWidget* parent, const char* objectName, const QString& caption, const QRect& geometry)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAccessibleName(caption);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

namespace {
// One bevel: a frame one pixel wide whose inside holds the next layer.
QFrame* BevelFrame(QWidget* parent, const QRect& geometry, Bevel bevel)
{
    auto* frame = new QFrame(parent);
    frame->setGeometry(geometry);
    frame->setFrameStyle(QFrame::Panel | (bevel == Bevel::Raised ? QFrame::Raised : QFrame::Sunken));
    frame->setLineWidth(1);
    return frame;
}
}  // namespace

QWidget* AddPanel(QWidget* parent, const char* objectName, const QRect& geometry, Bevel outer, Bevel inner,
                  const QColor& background)
{
    QWidget* panel = outer == Bevel::None ? new QWidget(parent) : BevelFrame(parent, geometry, outer);
    panel->setObjectName(QString::fromLatin1(objectName));
    panel->setGeometry(geometry);
    QWidget* area = panel;
    if (inner != Bevel::None) {
        // The inner bevel sits one pixel in when an outer frame is drawn: a 100×40 panel holds an
        // inner frame at (1,1) sized 98×38. With no outer bevel, the inner frame covers the whole
        // panel.
        const int edge = outer == Bevel::None ? 0 : 1;
        area = BevelFrame(panel, QRect(edge, edge, geometry.width() - 2 * edge, geometry.height() - 2 * edge), inner);
    }
    if (background.isValid()) {
        // Only the returned widget is filled, so with an inner bevel the colour stops at the inner
        // frame and the outer edge keeps the parent's background.
        QWidget* filled = area;
        filled->setAutoFillBackground(true);
        QPalette palette = filled->palette();
        palette.setColor(QPalette::Window, background);
        filled->setPalette(palette);
    }
    return area;
}

void CentreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen) return;
    // Adding pos() and subtracting the frame's centre places the whole frame, title bar included,
    // in the middle of the available area, which leaves out task bars.
    window.move(screen->availableGeometry().center() - window.frameGeometry().center() + window.pos());
}

}  // namespace common
