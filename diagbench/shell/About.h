// The about box.
#pragma once

#include <QDialog>

namespace diagbench {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

private:
    void OKButtonClick();
};

}  // namespace diagbench
