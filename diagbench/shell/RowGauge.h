// The gauge of a result row: the common gauge in Diagbench's blue, which the
// RAM and journal commands move while they wait for the monitor's results.
#pragma once

#include "common/widgets/Gauge.h"
#include "diagbench/link/MKClassUnit.h"

namespace diagbench {

class RowGauge : public common::TGauge, public ProgressGauge {
public:
    explicit RowGauge(QWidget* parent = nullptr) : TGauge(common::kDiagbenchGauge, parent) {}

    void SetMinimum(int value) override { TGauge::SetMinimum(value); }
    void SetMaximum(int value) override { TGauge::SetMaximum(value); }
    void SetPosition(int value) override { TGauge::SetPosition(value); }
};

}  // namespace diagbench
