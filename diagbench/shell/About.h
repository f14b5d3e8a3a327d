// The about box.
#pragma once

#include "common/widgets/FixedDialog.h"

namespace diagbench {

class TAboutBox : public common::FixedDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

private:
    void OKButtonClick();
};

}  // namespace diagbench
