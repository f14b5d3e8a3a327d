/*
 * Puts together the RAM instrument window and the list model behind its failure table. The window
 * builds a toolbar with Test 1–3, Stop and Exit, the status and result labels, a progress gauge,
 * the failure table and a status bar. It also acts as the RamView for check_, whose Run drives it
 * through ShowStart, AddRows, SetProgress and then ShowVerdict or HideProgress. RamFailureModel
 * holds the failing cells as a flat list with three text columns. Clear resets the list, and
 * Append adds rows at the end with insert notifications, so the view can grow while a test runs.
 */
#include "diagbench/instruments/RamInstrUnit.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>

#include "common/widgets/Gauge.h"
#include "diagbench/instruments/InstrumentToolBar.h"

namespace diagbench {
namespace {
const QColor kOk(0, 128, 0);
const QColor kFault(255, 0, 0);

void Colour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
}  // namespace

// ---- the list ---------------------------------------------------------------

int RamFailureModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent has no children, so no row has sub-rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RamFailureModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant RamFailureModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes beyond the stored rows, which can come from a view that has not yet caught
    // up with a reset.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const RamFailure& row = rows_[static_cast<size_t>(index.row())];
    // Screen readers get the same hexadecimal text that is displayed.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case 0: return QString::fromLatin1(AddressText(row.address).c_str());
        case 1: return QString::fromLatin1(ByteText(row.expected).c_str());
        case 2: return QString::fromLatin1(ByteText(row.found).c_str());
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}

QVariant RamFailureModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case 0: return QStringLiteral("Адрес");
        case 1: return QStringLiteral("Записано");
        case 2: return QStringLiteral("Прочитано");
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}

void RamFailureModel::Clear()
{
    // Wrapping the clear in a reset lets attached views drop every row at once.
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void RamFailureModel::Append(std::span<const RamFailure> rows)
{
    // An empty batch is skipped because the insert range would end before it starts.
    if (rows.empty()) return;
    const int first = static_cast<int>(rows_.size());
    // The new rows follow the existing ones: 3 rows added to 5 are announced as rows 5..7.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    endInsertRows();
}

// ---- the window -------------------------------------------------------------

TRamInstrForm::TRamInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                             QWidget* parent)
    : InstrumentForm("RamInstrForm", QStringLiteral("Инструментальный тест ОЗУ"), QSize(356, 239), link, settings,
                     clock, parent, Placement::ScreenCentre),
      check_(link, settings)
{
    QFrame* bar = AddInstrumentToolBar(this, 356);
    Test1Button = AddToolButton(bar, "Test1Button", 2, InstrumentPicture::Test1, QStringLiteral("Запустить тест №1"));
    Test2Button = AddToolButton(bar, "Test2Button", 25, InstrumentPicture::Test2, QStringLiteral("Запустить тест №2"));
    Test3Button = AddToolButton(bar, "Test3Button", 48, InstrumentPicture::Test3, QStringLiteral("Запустить тест №3"));
    // AddToolSeparator returns the x for the next button, and each button advances by 23.
    int x = AddToolSeparator(bar, 71);
    StopButton = AddToolButton(bar, "StopButton", x, InstrumentPicture::Stop, QStringLiteral("Остановить"));
    x = AddToolSeparator(bar, x + 23);
    ExitButton = AddToolButton(bar, "ExitButton", x, InstrumentPicture::Exit, QStringLiteral("Выход"));
    StopButton->setEnabled(false);
    connect(Test1Button, &QToolButton::clicked, this, [this] { Test1ButtonClick(); });
    connect(Test2Button, &QToolButton::clicked, this, [this] { Test2ButtonClick(); });
    connect(Test3Button, &QToolButton::clicked, this, [this] { Test3ButtonClick(); });
    connect(StopButton, &QToolButton::clicked, this, [this] { StopButtonClick(); });
    connect(ExitButton, &QToolButton::clicked, this, [this] { ExitButtonClick(); });

    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // The bevel fills the space between the 28-pixel toolbar and the 19-pixel status bar, which is
    // 192 pixels high.
    bevel->setGeometry(0, 28, 356, 239 - 28 - 19);

    // Both labels and the gauge stay hidden until a test starts.
    StatLabel = common::AddLabel(this, QString(), 8, 40, true);
    StatLabel->setObjectName(QStringLiteral("StatLabel"));
    StatLabel->hide();
    Gauge = new common::TGauge(common::kDiagbenchGauge, this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setAccessibleName(QStringLiteral("Ход теста"));
    Gauge->setGeometry(8, 56, 339, 17);
    Gauge->hide();
    // ResultLabel sits at almost the same place as the gauge. ShowStart shows the gauge and hides
    // the label, and ShowVerdict does the opposite, so only one is visible at a time.
    ResultLabel = common::AddLabel(this, QString(), 8, 58, true);
    ResultLabel->setObjectName(QStringLiteral("ResultLabel"));
    ResultLabel->hide();

    ListView = new QTreeView(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setAccessibleName(QStringLiteral("Сбойные ячейки"));
    ListView->setGeometry(8, 80, 339, 134);
    ListView->setModel(&model_);
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setItemsExpandable(false);
    ListView->setAllColumnsShowFocus(true);
    ListView->header()->setStretchLastSection(false);
    ListView->header()->setSectionsMovable(false);
    for (int c = 0; c < 3; ++c) {
        ListView->header()->setSectionResizeMode(c, QHeaderView::Fixed);
        // Three fixed 105-pixel columns make 315 pixels, which fits inside the 339-pixel view.
        ListView->setColumnWidth(c, 105);
    }

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setGeometry(0, 239 - 19, 356, 19);
    // Its text is what a screen reader says; the role goes to the description.
    statusPanel_ = new QLabel(StatusBar);
    statusPanel_->setAccessibleDescription(QStringLiteral("Состояние"));
    StatusBar->addWidget(statusPanel_, 1);
}

void TRamInstrForm::RunTest(int test)
{
    RunOperation([this, test] { check_.Run(test, *this); });
}

void TRamInstrForm::StopButtonClick()
{
    check_.RequestStop();
}

void TRamInstrForm::ExitButtonClick()
{
    // Exit closes the modal window as a rejected dialog.
    reject();
}

void TRamInstrForm::AllControlsEnabled(bool value)
{
    // Stop is always the opposite of the others, so it is usable only while a test has them
    // disabled.
    for (QToolButton* b : {Test1Button, Test2Button, Test3Button, ExitButton}) b->setEnabled(value);
    StopButton->setEnabled(!value);
}

void TRamInstrForm::ClearList()
{
    model_.Clear();
}

void TRamInstrForm::AddRows(std::span<const RamFailure> rows)
{
    model_.Append(rows);
}

void TRamInstrForm::SetStatus(const QString& text)
{
    statusPanel_->setText(text);
}

void TRamInstrForm::ShowStart(int test, int maximum)
{
    StatLabel->setText(QStringLiteral("Тест %1 ...").arg(test));
    StatLabel->adjustSize();
    SetStatus(QStringLiteral(" Идет тестирование"));
    Gauge->SetMinimum(0);
    Gauge->SetMaximum(maximum);
    Gauge->SetPosition(0);
    // The label goes back to black because ShowVerdict may have left it red or green.
    Colour(StatLabel, Qt::black);
    StatLabel->show();
    Gauge->show();
    ResultLabel->hide();
}

void TRamInstrForm::SetProgress(int position)
{
    Gauge->SetPosition(position);
}

void TRamInstrForm::ShowVerdict(bool failureFound)
{
    StatLabel->setText(QStringLiteral("Тест завершен"));
    StatLabel->adjustSize();
    ResultLabel->setText(failureFound ? QStringLiteral("Обнаружены сбойные ячейки")
                                      : QStringLiteral("Сбойных ячеек не обнаружено"));
    ResultLabel->adjustSize();
    Colour(ResultLabel, failureFound ? kFault : kOk);
    // Both labels take the verdict colour: red when failures were found, green otherwise.
    Colour(StatLabel, failureFound ? kFault : kOk);
    SetStatus(QString());
    Gauge->hide();
    ResultLabel->show();
}

void TRamInstrForm::HideProgress()
{
    SetStatus(QString());
    // ResultLabel is not touched here; ShowStart has already hidden it for this run.
    StatLabel->hide();
    Gauge->hide();
}

void TRamInstrForm::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TRamInstrForm::ShowNoLink()
{
    message(this, QMessageBox::Information, QStringLiteral("Информация"),
            QStringLiteral("Нет связи с микроконтроллером"));
}

}  // namespace diagbench
