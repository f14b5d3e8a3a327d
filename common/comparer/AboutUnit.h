// The about box: the program's icon, name, a short description and version.
// The processor comparer builds it with its own texts.
#pragma once

#include <QIcon>
#include <QString>

#include "common/widgets/FixedDialog.h"

namespace common {

struct AboutTexts {
    QString productName = QStringLiteral("Romcheck.exe");
    QString description = QStringLiteral("Программа побайтного сравнения \nПЗУ ККМ ЗЕРНИК-7K с эталонными \nфайлами");
    QString version = QStringLiteral("Версия 1.0");
    QIcon icon;  // null: the application's window icon
};

class TAboutBox : public common::FixedDialog {
    Q_OBJECT
public:
    explicit TAboutBox(const AboutTexts& texts = {}, QWidget* parent = nullptr);

private:
    void OKButtonClick();
};

}  // namespace common
