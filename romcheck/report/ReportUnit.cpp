/*
 * Builds the report dialog: a read-only, non-wrapping text view of a Report's lines, with a save
 * button beneath it. The view is filled only when the dialog is shown, and only when the report's
 * generation differs from the one last displayed, so reopening an unchanged report does no work.
 * Saving goes through the replaceable runSaveDialog and then SaveReport; a failure reaches the
 * user through the replaceable message function, with the file layer's reason.
 */
#include "romcheck/report/ReportUnit.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "romcheck/report/ReportFile.h"

namespace romcheck {

QFont ReportFont()
{
    QFont font(QStringLiteral("Liberation Mono"));
    // QFontInfo reports the face actually matched. When Liberation Mono is absent, Qt may
    // substitute a proportional face, which would break the column alignment, so the system's
    // fixed-pitch face is taken instead.
    if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    return font;
}

TReportForm::TReportForm(const Report& report, QWidget* parent, ReportWindowTexts texts)
    : QDialog(parent), report_(report)
{
    setObjectName(QStringLiteral("ReportForm"));
    setWindowTitle(texts.caption);
    setFont(common::WindowFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ReportMemo = new QPlainTextEdit(this);
    ReportMemo->setObjectName(QStringLiteral("ReportMemo"));
    ReportMemo->setAccessibleName(texts.caption);
    ReportMemo->setReadOnly(true);
    ReportMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without wrapping, each difference line stays on one row; a narrow window scrolls sideways
    // instead.
    ReportMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ReportMemo->setFont(ReportFont());
    ReportMemo->setUndoRedoEnabled(false);
    layout->addWidget(ReportMemo, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("BottomPanel"));
    bar->setFixedHeight(41);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    SaveButton = new QPushButton(QStringLiteral("Сохранить"), bar);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    SaveButton->setAccessibleName(SaveButton->text());
    SaveButton->setFixedSize(75, 25);
    // With auto-default off, Enter pressed in the dialog does not start a save.
    SaveButton->setAutoDefault(false);
    barLayout->addStretch(1);
    barLayout->addWidget(SaveButton);
    layout->addWidget(bar);

    ReportSaveDialog = new QFileDialog(this, QStringLiteral("Сохранить как ..."));
    ReportSaveDialog->setObjectName(QStringLiteral("ReportSaveDialog"));
    ReportSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    ReportSaveDialog->setFileMode(QFileDialog::AnyFile);
    ReportSaveDialog->setNameFilter(QStringLiteral("Текстовые файлы (*.txt)"));
    ReportSaveDialog->setDefaultSuffix(QStringLiteral("txt"));
    ReportSaveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    // This is held as a std::function so that tests can replace the modal dialog. An empty string
    // means cancel, and that includes an accepted dialog that returned no file.
    runSaveDialog = [this]() -> QString {
        if (ReportSaveDialog->exec() != QDialog::Accepted) return {};
        const QStringList files = ReportSaveDialog->selectedFiles();
        return files.isEmpty() ? QString() : files.front();
    };

    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
}

void TReportForm::ShowLines()
{
    // shown_ starts at UINT64_MAX, so the first call fills the view unless the report's generation
    // equals that value.
    if (shown_ == report_.Generation()) return;
    // One string and one setPlainText: a worst-case report of 32,003 lines
    // builds in a single pass instead of line by line.
    size_t size = 0;
    // Each line is counted with one separator, which is one character more than needed, since the
    // last line gets none.
    for (const auto& line : report_.Lines()) size += line.size() + 1;
    std::string all;
    all.reserve(size);
    const auto& lines = report_.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) all += '\n';
        all += lines[i];
    }
    ReportMemo->setPlainText(QString::fromStdString(all));
    shown_ = report_.Generation();
}

void TReportForm::showEvent(QShowEvent* event)
{
    // The view is filled before the base class shows the dialog, so the first paint already has
    // the text.
    ShowLines();
    QDialog::showEvent(event);
}

void TReportForm::SaveButtonClick()
{
    const QString path = runSaveDialog();
    if (path.isEmpty()) return;
    const common::Result saved = SaveReport(path.toStdString(), report_.Lines());
    if (!saved)
        message(this, QMessageBox::Warning, windowTitle(),
                QStringLiteral("Отчет не сохранен: %1").arg(QString::fromStdString(saved.reason())));
}

}  // namespace romcheck
