/*
 * Shows a Report in a resizable dialog as a virtual list. ReportModel reads the report by
 * reference and turns a row into text only when the view asks for it, so a large report opens
 * without building every row. TReportForm reloads the model on show only if the report's
 * generation changed since the last reload. It copies selected rows with Ctrl+C and saves through
 * a replaceable dialog function, with SaveReport refusing the reference files. Both the form and
 * the model hold references to the Report, so it must outlive the form.
 */
#include "common/comparer/ReportUnit.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "common/comparer/ReportFile.h"

namespace common {

// The report's lines as list rows, converted to text only when a row is drawn.
class ReportModel : public QAbstractListModel {
public:
    // charWidth is the pixel width of one character of the fixed-pitch report font; row widths are
    // built from it.
    ReportModel(const Report& report, int charWidth, QObject* parent)
        : QAbstractListModel(parent), report_(report), charWidth_(charWidth)
    {
    }

    void Reload()
    {
        beginResetModel();
        // The row count is cached here, so the count the view sees changes only inside a reset.
        rows_ = static_cast<int>(report_.Count());
        // Every row is as wide as the longest, so that the list scrolls to its end.
        size_t longest = 0;
        for (const auto& line : report_.Lines()) {
            size_t chars = 0;
            // Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx.
            // Example: "Ёж" is 4 bytes but counts as 2.
            for (const char c : line) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            longest = std::max(longest, chars);
        }
        // Example: a longest line of 40 characters with a 7-pixel character width gives 41 * 7 =
        // 287 pixels, one character of slack. Every row is 15 pixels high.
        rowSize_ = QSize(static_cast<int>(longest + 1) * charWidth_, kLineHeight);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Every row reports the same size, which matches the uniform-size setting on the list.
        if (role == Qt::SizeHintRole) return rowSize_;
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
        // The row is checked against both the cached count and the report's current count. A
        // report cleared after the last reload then yields empty data instead of reading past its
        // lines.
        if (!index.isValid() || index.row() >= rows_ || static_cast<size_t>(index.row()) >= report_.Count()) return {};
        return QString::fromStdString(report_.Lines()[static_cast<size_t>(index.row())]);
    }

private:
    static constexpr int kLineHeight = 15;

    const Report& report_;
    int charWidth_;
    int rows_ = 0;
    QSize rowSize_;
};

QFont ReportFont()
{
    QFont font(QStringLiteral("Liberation Mono"));
    // If "Liberation Mono" resolves to a proportional face, the system's fixed font is used, so
    // the columns still line up.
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

    // The character width is measured on '0' in the same font the list is given below, so row
    // widths fit the drawn text.
    model_ = new ReportModel(report_, QFontMetrics(ReportFont()).horizontalAdvance(QLatin1Char('0')), this);
    ReportMemo = new ReportList(this);
    ReportMemo->setObjectName(QStringLiteral("ReportMemo"));
    ReportMemo->setAccessibleName(texts.caption);
    ReportMemo->setFont(ReportFont());
    // Uniform sizes let the view take one row's size for all of them, instead of asking each row.
    ReportMemo->setUniformItemSizes(true);
    ReportMemo->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ReportMemo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ReportMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ReportMemo->setModel(model_);
    layout->addWidget(ReportMemo, 1);
    // As a widget shortcut, Ctrl+C copies only while the list itself has focus.
    auto* copy = new QShortcut(QKeySequence::Copy, ReportMemo, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] { CopySelection(); });

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("BottomPanel"));
    bar->setFixedHeight(41);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    SaveButton = new QPushButton(QStringLiteral("Сохранить"), bar);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    SaveButton->setAccessibleName(SaveButton->text());
    SaveButton->setFixedSize(75, 25);
    // With auto-default off, Enter in the dialog does not press "Сохранить".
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
    // runSaveDialog is public and can be replaced. It returns empty both on cancel and when no
    // file was selected.
    runSaveDialog = [this]() -> QString {
        if (ReportSaveDialog->exec() != QDialog::Accepted) return {};
        const QStringList files = ReportSaveDialog->selectedFiles();
        return files.isEmpty() ? QString() : files.front();
    };

    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
}

void TReportForm::ShowLines()
{
    // shown_ starts at UINT64_MAX, which differs from the report's starting generation of 0, so
    // the first show always reloads.
    if (shown_ == report_.Generation()) return;
    model_->Reload();
    shown_ = report_.Generation();
}

QString ReportList::toPlainText() const
{
    QStringList lines;
    if (QAbstractItemModel* rows = model())
        for (int row = 0; row < rows->rowCount(); ++row) lines << rows->index(row, 0).data().toString();
    return lines.join(QLatin1Char('\n'));
}

QString TReportForm::ShownText() const
{
    return ReportMemo->toPlainText();
}

void TReportForm::CopySelection()
{
    QModelIndexList rows = ReportMemo->selectionModel()->selectedIndexes();
    // selectedIndexes need not come in row order, so they are sorted to make the copied text
    // follow the report.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& row : rows) lines << row.data().toString();
    // An empty selection leaves the clipboard untouched. Otherwise the text gets a trailing line
    // feed, so each copied line ends with one.
    if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TReportForm::showEvent(QShowEvent* event)
{
    // The lines are refreshed before the base class shows the dialog, so it never appears with
    // stale rows.
    ShowLines();
    QDialog::showEvent(event);
}

void TReportForm::SaveButtonClick()
{
    const QString path = runSaveDialog();
    if (path.isEmpty()) return;
    // The report window stays open after a refusal, so another name can be chosen.
    const platform::Result saved = SaveReport(path.toStdString(), report_.Lines(),
                                              referenceFiles ? referenceFiles() : std::vector<std::filesystem::path>{});
    if (!saved)
        message(this, QMessageBox::Warning, windowTitle(),
                QStringLiteral("Отчет не сохранен: %1").arg(QString::fromStdString(saved.reason())));
}

}  // namespace common
