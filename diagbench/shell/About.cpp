/*
 * Builds the fixed-size about dialog. A bevelled panel holds the program icon, a sunken vertical
 * divider, and the product-name and version labels. Below the panel, an OK button closes the
 * dialog as accepted.
 */
#include "diagbench/shell/About.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "common/widgets/Look.h"
#include "diagbench/shell/Pictures.h"

namespace diagbench {

TAboutBox::TAboutBox(QWidget* parent) : FixedDialog("AboutBox", QStringLiteral("О программе"), QSize(306, 210), parent)
{
    // A lowered outer and a raised inner bevel in the scroll-bar colour.
    QWidget* panel = common::AddPanel(this, "Panel", QRect(8, 8, 289, 169), common::Bevel::Lowered,
                                      common::Bevel::Raised, QColor(200, 200, 200));

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setGeometry(15, 15, 32, 32);

    // The divider is 2 pixels wide and 97 high. It stands between the icon column (x 15..47) and
    // the text column, which starts at x 87.
    auto* line = new QFrame(panel);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(71, 15, 2, 97);

    common::AddLabel(panel, QStringLiteral("Диагностика неисправностей \nблока управления \n\nККМ ЗЕРНИК-7 (K, Ф v18)"),
                     87, 15, true)
        ->setObjectName(QStringLiteral("ProductName"));
    common::AddLabel(panel, QStringLiteral("Версия 1.1"), 87, 95, true)->setObjectName(QStringLiteral("Version"));

    QPushButton* ok = common::AddButton(this, "OKButton", QStringLiteral("OK"), QRect(119, 184, 75, 21));
    // As the default button, OK is also triggered by Enter, so the box closes from the keyboard.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

// Nothing is stored. The dialog only closes with an accepted result.
void TAboutBox::OKButtonClick()
{
    accept();
}

}  // namespace diagbench
