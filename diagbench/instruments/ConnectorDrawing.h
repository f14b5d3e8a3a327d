// The connector drawing of the connector instrument: the four peripheral
// connectors of the control unit with their pins, wires, line names and the
// two supply buses, drawn as vectors (it stays sharp at any scale), and the
// state marks beside the pins the instrument drives.
#pragma once

#include <QColor>
#include <QWidget>

namespace diagbench {

// The drawing proper, 430 x 445 pixels at (224, 8) of the window.
class ConnectorDrawing : public QWidget {
    Q_OBJECT
public:
    explicit ConnectorDrawing(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A state mark: a small ellipse, white or red. It is its own widget, named
// after the mark, so that it can be found and read by name.
class StateMark : public QWidget {
    Q_OBJECT
public:
    StateMark(QWidget* parent, const char* objectName, const QString& pin, QPoint at, bool red);
    void SetRed(bool red);
    bool Red() const { return red_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool red_;
};

// Adds every mark of the drawing to window (positions in window pixels); all
// white except PrnImp_Led, which starts red.
void AddStateMarks(QWidget* window);

}  // namespace diagbench
