/*
 * Builds the fixed-size about dialog from AboutTexts. A raised panel holds the icon and the name,
 * description and version labels. An OK button below it accepts the dialog.
 */
#include "common/comparer/AboutUnit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "common/widgets/Look.h"

namespace common {

TAboutBox::TAboutBox(const AboutTexts& texts, QWidget* parent)
    : FixedDialog("AboutBox", QStringLiteral("О программе"), QSize(298, 213), parent)
{
    // The panel's accessible name is the product name, so assistive tools announce the whole panel
    // by it.
    QWidget* panel = common::AddPanel(this, "Panel", QRect(8, 8, 281, 161), common::Bevel::Raised);
    panel->setAccessibleName(texts.productName);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    // Without an icon of its own, the program's.
    icon->setPixmap((texts.icon.isNull() ? QApplication::windowIcon() : texts.icon).pixmap(32, 32));
    icon->setGeometry(8, 8, 32, 32);

    QLabel* name = common::AddLabel(panel, texts.productName, 88, 16, true);
    name->setObjectName(QStringLiteral("ProductName"));
    QLabel* description = common::AddLabel(panel, texts.description, 88, 40);
    // The description label's object name is "Version", and the version label's is "VersLabel". A
    // lookup by object name sees these names as they stand.
    description->setObjectName(QStringLiteral("Version"));
    QLabel* version = common::AddLabel(panel, texts.version, 88, 112);
    version->setObjectName(QStringLiteral("VersLabel"));

    QPushButton* ok = common::AddButton(this, "OKButton", QStringLiteral("OK"), QRect(111, 180, 75, 25));
    // As the default button, OK is pressed by Enter anywhere in the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

void TAboutBox::OKButtonClick()
{
    accept();
}

}  // namespace common
