#include "diagbench/shell/About.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "diagbench/shell/ShellLook.h"

namespace diagbench {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));
    setFont(ShellFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(306, 210);

    // A lowered outer and a raised inner bevel in the scroll-bar colour.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setGeometry(8, 8, 289, 169);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* inner = new QFrame(panel);
    inner->setGeometry(1, 1, 287, 167);
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    inner->setAutoFillBackground(true);
    QPalette pal = inner->palette();
    pal.setColor(QPalette::Window, QColor(200, 200, 200));
    inner->setPalette(pal);

    auto* icon = new QLabel(inner);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setGeometry(15, 15, 32, 32);

    auto* line = new QFrame(inner);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(71, 15, 2, 97);

    auto* product =
        new QLabel(QStringLiteral("Диагностика неисправностей \nблока управления \n\nККМ ЗЕРНИК-7 (K, Ф v18)"), inner);
    product->setObjectName(QStringLiteral("ProductName"));
    product->setFont(ShellFont(true));
    product->move(87, 15);
    product->adjustSize();

    auto* version = new QLabel(QStringLiteral("Версия 1.1"), inner);
    version->setObjectName(QStringLiteral("Version"));
    version->setFont(ShellFont(true));
    version->move(87, 95);
    version->adjustSize();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setGeometry(119, 184, 75, 21);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

void TAboutBox::OKButtonClick()
{
    accept();
}

}  // namespace diagbench
