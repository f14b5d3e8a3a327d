// The report window: the lines of the last comparison in a fixed-pitch font,
// so that the address and byte columns line up, and "Сохранить", which
// writes them to a text file. The processor comparer shows its reports in it
// too, with its own caption.
#pragma once

#include <QDialog>
#include <QListView>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/comparer/Report.h"
#include "common/widgets/Look.h"

class QFileDialog;
class QPushButton;

namespace common {

struct ReportWindowTexts {
    QString caption = QStringLiteral("Отчет о сравнении");
};

// The report's fixed-pitch font: 12-pixel text, "Liberation Mono" where
// installed, else the system's fixed-pitch face.
QFont ReportFont();

class ReportModel;

// The report's list: one row per line.
class ReportList : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;
    // The lines shown, joined by line feeds.
    QString toPlainText() const;
};

class TReportForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 490, kHeight = 427;

    explicit TReportForm(const Report& report, QWidget* parent = nullptr, ReportWindowTexts texts = {});

    // One row per report line, 15 pixels high; rows are built only as they
    // come into view, so a worst-case report shows at once. Ctrl+C copies
    // the selected lines.
    ReportList* ReportMemo = nullptr;
    QPushButton* SaveButton = nullptr;
    // "Сохранить как ...", text files, default extension txt; an existing file
    // is replaced without a question.
    QFileDialog* ReportSaveDialog = nullptr;

    // Runs the save dialog; the chosen path, or empty when the user cancelled.
    std::function<QString()> runSaveDialog;
    // The reference files the program compares with: "Сохранить" refuses to
    // replace any of them (the same file, by any name) and says so.
    std::function<std::vector<std::filesystem::path>()> referenceFiles;
    common::MessageFunction message = common::ShowMessageBox;

    // Shows the report's current lines, in one go, when they changed since last shown.
    void ShowLines();
    // The lines shown, joined by line feeds.
    QString ShownText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SaveButtonClick();
    void CopySelection();

    const Report& report_;
    ReportModel* model_ = nullptr;
    uint64_t shown_ = UINT64_MAX;
};

}  // namespace common
