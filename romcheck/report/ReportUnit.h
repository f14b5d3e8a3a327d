// The report window: the lines of the last comparison in a fixed-pitch font,
// so that the address and byte columns line up, and "Сохранить", which
// writes them to a text file. The processor comparer shows its reports in it
// too, with its own caption.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

#include "common/widgets/Look.h"
#include "romcheck/report/Report.h"

class QFileDialog;
class QPlainTextEdit;
class QPushButton;

namespace romcheck {

struct ReportWindowTexts {
    QString caption = QStringLiteral("Отчет о сравнении");
};

// The report's fixed-pitch font: 12-pixel text, "Liberation Mono" where
// installed, else the system's fixed-pitch face.
QFont ReportFont();

class TReportForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 490, kHeight = 427;

    explicit TReportForm(const Report& report, QWidget* parent = nullptr, ReportWindowTexts texts = {});

    QPlainTextEdit* ReportMemo = nullptr;
    QPushButton* SaveButton = nullptr;
    // "Сохранить как ...", text files, default extension txt; an existing file
    // is replaced without a question.
    QFileDialog* ReportSaveDialog = nullptr;

    // Runs the save dialog; the chosen path, or empty when the user cancelled.
    std::function<QString()> runSaveDialog;
    common::MessageFunction message = common::ShowMessageBox;

    // Shows the report's current lines, in one go, when they changed since last shown.
    void ShowLines();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SaveButtonClick();

    const Report& report_;
    uint64_t shown_ = UINT64_MAX;
};

}  // namespace romcheck
