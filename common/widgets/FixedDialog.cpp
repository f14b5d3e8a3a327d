/*
 * Gives the programs' windows the fixed frame and the common font, and sizes them so that their
 * client area matches a given pixel size.
 */
#include "common/widgets/FixedDialog.h"

#include <QMainWindow>
#include <QMenuBar>

#include "common/widgets/Look.h"

namespace common {

void SetFixedFrame(QWidget& window, TitleButtons buttons)
{
    // Only the window type bits are kept, so earlier hints are cleared. CustomizeWindowHint with
    // TitleHint alone gives a title bar with no buttons, which is what None keeps.
    Qt::WindowFlags flags =
        (window.windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttons == TitleButtons::CloseOnly) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    window.setWindowFlags(flags);
    window.setFont(WindowFont());
}

void FixClientSize(QMainWindow& window, QSize client)
{
    const int menu = window.menuWidget() ? window.menuWidget()->sizeHint().height() : 0;
    window.setFixedSize(client.width(), menu + client.height());
}

FixedDialog::FixedDialog(const char* objectName, const QString& caption, QSize client, QWidget* parent,
                         TitleButtons buttons)
    : QDialog(parent)
{
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(caption);
    SetFixedFrame(*this, buttons);
    setFixedSize(client);
}

}  // namespace common
