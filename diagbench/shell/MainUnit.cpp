/*
 * Builds the main window, with a tool bar of test buttons, three menus and a scrolling list of
 * result rows, and serves as the DiagWindow through which DiagRunner reports. FormCreate makes the
 * connection, settings and runner first, then the widgets. The runner adds a row with CreateGauge,
 * and every later gauge or result call acts on the last row; with no rows they go to nullGauge_ or
 * do nothing. Clicks run through Handle, so a close asked for during a run (closeEvent sets
 * closePending_) is carried out once the runner is no longer busy.
 */
#include "diagbench/shell/MainUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>

#include "common/widgets/FixedDialog.h"
#include "common/widgets/MainFrame.h"
#include "diagbench/shell/TestTable.h"
#include "platform/files/UserDirs.h"
#include "platform/serial/SerialPort.h"

namespace diagbench {

namespace {
constexpr int kDockHeight = 42;
constexpr int kStatusHeight = 19;
constexpr int kGaugeX = 16, kGaugeWidth = 400, kGaugeHeight = 17;
// The result label starts 10 px right of the gauge's end: 16 + 400 + 10 = 426.
constexpr int kResultX = kGaugeX + kGaugeWidth + 10;
}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    // A null opener makes FormCreate build the connection with TMicroController's default
    // constructor.
    FormCreate(nullptr, &platform::SystemClock(), platform::SettingsDir());
}

TMainForm::TMainForm(TMicroController::PortOpener opener, platform::Clock& clock, std::filesystem::path folder,
                     QWidget* parent)
    : QMainWindow(parent)
{
    FormCreate(std::move(opener), &clock, std::move(folder));
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate(TMicroController::PortOpener opener, platform::Clock* clock, std::filesystem::path folder)
{
    // The program-wide objects: the one connection (closed) and the settings
    // file beside the program (nothing read yet).
    link_ =
        opener ? std::make_unique<TMicroController>(std::move(opener), *clock) : std::make_unique<TMicroController>();
    clock_ = clock;
    folder_ = std::move(folder);
    settings_ = std::make_unique<BenchSettings>(folder_ / BenchSettings::kFileName);
    // The runner is made last because it keeps references to the connection, the settings, this
    // window and the clock. Since runner_ is declared after link_ and settings_, it is also
    // destroyed before them.
    runner_ = std::make_unique<DiagRunner>(*link_, *settings_, *this, *clock_);

    common::FrameMainWindow(*this, "MainForm", QStringLiteral("Diagbench ККМ ЗЕРНИК-7 v18, K"), ProgramIcon());

    BuildMenu();
    QWidget* central = common::AddClientArea(*this);
    // The status bar's 19 px are left out: 338 - 19 = 319 px of client height.
    central->setFixedSize(kClientWidth, kClientHeight - kStatusHeight);
    BuildToolBar(central);

    scrollBox_ = new QScrollArea(central);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox"));
    scrollBox_->setAccessibleName(QStringLiteral("Результаты тестирования"));
    scrollBox_->setFrameShape(QFrame::NoFrame);
    // The list fills what lies below the 42-px dock: 338 - 19 - 42 = 277 px high.
    scrollBox_->setGeometry(0, kDockHeight, kClientWidth, kClientHeight - kStatusHeight - kDockHeight);
    scrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar shows only once the rows overflow the list.
    scrollBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollBox_->verticalScrollBar()->setTracking(true);
    scrollBox_->setBackgroundRole(QPalette::Window);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("ScrollBoxContent"));
    scrollBox_->setWidget(content_);
    // With no rows yet this sizes the content to the viewport, so no scroll bar shows at first.
    UpdateContentHeight();

    common::AddStatusBar(*this, kStatusHeight);

    // It only absorbs gauge calls when the list is empty and is never meant to be seen.
    nullGauge_.hide();
    common::FixClientSize(*this, QSize(kClientWidth, kClientHeight));
    move(300, 259);
}

QToolButton* TMainForm::AddButton(QWidget* bar, const char* name, int x, ToolPicture picture, const QString& tip)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    // Each button is 40 px wide and callers step x by 40, so adjacent buttons touch.
    button->setGeometry(1 + x, 1, 40, 36);
    button->setIcon(DrawToolPicture(picture));
    button->setIconSize(QSize(28, 28));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void TMainForm::AddSeparator(QWidget* bar, int x)
{
    auto* line = new QFrame(bar);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    // The 2-px line sits in the middle of the 6-px gap that callers leave. For example, at x = 40
    // it spans 43..45, and the next button starts at 1 + 46 = 47.
    line->setGeometry(1 + x + 2, 4, 2, 30);
}

void TMainForm::BuildToolBar(QWidget* central)
{
    dock_ = new QFrame(central);
    dock_->setObjectName(QStringLiteral("Dock"));
    dock_->setFrameStyle(QFrame::Box | QFrame::Sunken);  // etched lines on all four sides
    dock_->setGeometry(0, 0, kClientWidth, kDockHeight);

    toolbar_ = new QFrame(dock_);
    toolbar_->setObjectName(QStringLiteral("Toolbar"));
    toolbar_->setAccessibleName(QStringLiteral("Панель инструментов"));
    toolbar_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The panel's width of 414 ends just past the clear button, which covers 373..413.
    toolbar_->setGeometry(2, 2, 2 + 412, 38);

    goAllButton_ = AddButton(toolbar_, "GoAllButton", 0, ToolPicture::GoAll, QStringLiteral("Запустить тестирование"));
    AddSeparator(toolbar_, 40);
    for (int i = 0; i < kTestCount; ++i) {
        const TestEntry& entry = kTests[i];
        testButtons_[i] = AddButton(toolbar_, entry.button, 46 + 40 * i, entry.picture, QString::fromUtf8(entry.tip));
        // The id is copied into the lambda so each button keeps its own test after the loop. The
        // RS test alone gets its own handler.
        const TestId test = entry.id;
        if (test == TestId::RS)
            connect(testButtons_[i], &QToolButton::clicked, this, [this] { RSTestButtonClick(); });
        else
            connect(testButtons_[i], &QToolButton::clicked, this, [this, test] { SingleTestClick(test); });
    }
    AddSeparator(toolbar_, 366);
    clearButton_ =
        AddButton(toolbar_, "ClearScrollBoxButton", 372, ToolPicture::Clear, QStringLiteral("Очистить окно программы"));
    connect(goAllButton_, &QToolButton::clicked, this, [this] { GoAllButtonClick(); });
    connect(clearButton_, &QToolButton::clicked, this, [this] { ClearScrollBoxButtonClick(); });
}

void TMainForm::BuildMenu()
{
    auto menu = [this](const char* name, const QString& text) { return common::AddMenu(*this, name, text); };
    auto item = [this](QMenu* m, const char* name, const QString& text, std::function<void()> handler) {
        return common::AddMenuItem(m, name, text, this, std::move(handler));
    };
    // The fixed indexes 0..2 let AllControlsEnabled disable whole menus through menus_.
    menus_[0] = menu("FileMM", QStringLiteral("Файл"));
    item(menus_[0], "GoAllMM", QStringLiteral("Запустить тестирование"), [this] { GoAllButtonClick(); });
    menus_[0]->addSeparator();
    item(menus_[0], "SetupMM", QStringLiteral("Настройка"), [this] { ShowModal(MenuWindow::Setup); });
    menus_[0]->addSeparator();
    item(menus_[0], "ExitMM", QStringLiteral("Выход"), [this] { ExitMMClick(); });

    menus_[1] = menu("InstrumentsMM", QStringLiteral("Инструменты"));
    item(menus_[1], "KeybInstrMM", QStringLiteral("Клавиатура"), [this] { ShowModal(MenuWindow::KeybInstr); });
    item(menus_[1], "IndInstrMM", QStringLiteral("Индикатор"), [this] { ShowModal(MenuWindow::IndInstr); });
    item(menus_[1], "TimerInstrMM", QStringLiteral("Таймер"), [this] { ShowModal(MenuWindow::TimerInstr); });
    item(menus_[1], "ConnectorsInstrMM", QStringLiteral("Разъемы"), [this] { ShowModal(MenuWindow::ConnectorsInstr); });
    item(menus_[1], "RamInstrMM", QStringLiteral("ОЗУ"), [this] { ShowModal(MenuWindow::RamInstr); });

    menus_[2] = menu("HelpMM", QStringLiteral("Справка"));
    item(menus_[2], "ContentsMM", QStringLiteral("Содержание"), [this] { ContentsMMClick(); });
    item(menus_[2], "AboutMM", QStringLiteral("О программе"), [this] { ShowModal(MenuWindow::About); });
}

void TMainForm::SetMenuWindow(MenuWindow which, QDialog* window)
{
    menuWindows_[static_cast<size_t>(which)] = window;
}

int TMainForm::RowTop(const ResultRow& row)
{
    // The gauge's y is the row's top; its caption sits 16 px above it and its result 3 px below
    // it.
    return row.gauge->y();
}

// ---- the result list ------------------------------------------------------

void TMainForm::CreateGauge(const std::string& caption)
{
    // Rows are spaced by the previous gauge's top and not by a counter. The first row goes at
    // kFirstRowTop, which is 26, and the following ones at 66, 106 and so on. After
    // ClearScrollBox, nextRowTop_ starts again at 26.
    if (!rows_.empty()) nextRowTop_ = RowTop(rows_.back()) + kRowStep;
    const QString text = QString::fromStdString(caption);

    ResultRow row;
    row.gauge = new RowGauge(content_);
    row.gauge->setObjectName(QStringLiteral("RowGauge"));
    row.gauge->setAccessibleName(text);
    row.gauge->setFont(common::WindowFont());
    row.gauge->setGeometry(kGaugeX, nextRowTop_, kGaugeWidth, kGaugeHeight);

    row.caption = new QLabel(text, content_);
    row.caption->setObjectName(QStringLiteral("RowCaption"));
    row.caption->setFont(common::WindowFont(true));
    row.caption->move(kGaugeX, nextRowTop_ - 16);
    row.caption->adjustSize();

    row.result = new QLabel(QStringLiteral("Ok"), content_);  // default colour; the test clears it at once
    row.result->setObjectName(QStringLiteral("RowResult"));
    row.result->setFont(common::WindowFont(true));
    row.result->move(kResultX, nextRowTop_ + 3);
    row.result->adjustSize();

    rows_.push_back(row);
    // The content is enlarged before ensureVisible, since the list can only scroll to space that
    // already exists.
    UpdateContentHeight();
    for (QWidget* w :
         {static_cast<QWidget*>(row.gauge), static_cast<QWidget*>(row.caption), static_cast<QWidget*>(row.result)})
        w->show();
    // This scrolls so that the new gauge's bottom edge plus an 8-px margin is in view.
    scrollBox_->ensureVisible(kGaugeX, nextRowTop_ + kGaugeHeight, 0, 8);
}

void TMainForm::UpdateContentHeight()
{
    int bottom = 0;
    // QRect::bottom() is top + height - 1, so the +1 gives the true end. A single row at 26 ends
    // at 43, and the content height becomes max(viewport, 51).
    for (const auto& r : rows_) bottom = std::max(bottom, r.gauge->geometry().bottom() + 1);
    const QSize view = scrollBox_->maximumViewportSize();  // the list's inside without scroll bars
    const int height = std::max(view.height(), bottom + 8);
    const bool overflows = height > view.height();
    // When the rows overflow, the content is narrowed by the vertical scroll bar's width. The
    // horizontal bar is always off, so it must still fit.
    const int width = view.width() - (overflows ? scrollBox_->verticalScrollBar()->sizeHint().width() : 0);
    content_->resize(width, height);
}

void TMainForm::SetGaugeMinimum(int value)
{
    // Gauge() resolves the target each call, to the last row's gauge or to nullGauge_.
    Gauge().SetMinimum(value);
}
void TMainForm::SetGaugeMaximum(int value)
{
    Gauge().SetMaximum(value);
}
void TMainForm::SetGaugeProgress(int value)
{
    Gauge().SetPosition(value);
}

void TMainForm::AdvanceGauge()
{
    // Steps the last row by one. With no rows nothing happens, and unlike the setters it does not
    // touch nullGauge_.
    if (!rows_.empty()) rows_.back().gauge->SetPosition(rows_.back().gauge->Position() + 1);
}

ProgressGauge& TMainForm::Gauge()
{
    if (rows_.empty()) return nullGauge_;
    return *rows_.back().gauge;
}

void TMainForm::SetResult(const std::string& text, Rgb colour)
{
    if (rows_.empty()) return;
    QLabel* label = rows_.back().result;
    QPalette palette = label->palette();
    // The text colour is set through the label's WindowText palette role.
    palette.setColor(QPalette::WindowText, QColor(colour.r, colour.g, colour.b));
    label->setPalette(palette);
    label->setText(QString::fromStdString(text));
    label->adjustSize();
}

void TMainForm::SetResultReason(const std::string& reason)
{
    if (rows_.empty()) return;
    const QString text = QString::fromStdString(reason);
    rows_.back().result->setToolTip(text);
    rows_.back().result->setAccessibleDescription(text);
}

void TMainForm::ClearResult()
{
    if (rows_.empty()) return;
    rows_.back().result->clear();
    rows_.back().result->adjustSize();
    // The reason is cleared together with the text, so an old tooltip does not remain on the
    // emptied result.
    SetResultReason({});
}

void TMainForm::ProcessEvents()
{
    // The runner calls this during long device commands, so pending clicks, repaints and close
    // requests are handled meanwhile.
    QCoreApplication::processEvents();
}

void TMainForm::ClearScrollBox()
{
    // This deletes every direct child of the content: gauges, captions and results. rows_ must be
    // emptied with it because its pointers refer to those widgets.
    for (QWidget* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    rows_.clear();
    nextRowTop_ = kFirstRowTop;
    UpdateContentHeight();
}

void TMainForm::AllControlsEnabled(bool enabled)
{
    goAllButton_->setEnabled(enabled);
    for (auto* b : testButtons_) b->setEnabled(enabled);
    clearButton_->setEnabled(enabled);
    // A top-level menu is switched through its menuAction, which greys its title in the menu bar.
    for (auto* m : menus_) m->menuAction()->setEnabled(enabled);
}

void TMainForm::SetTestButtonEnabled(TestId test, bool enabled)
{
    // TestId's integer value is used directly as the index into testButtons_.
    testButtons_[static_cast<int>(test)]->setEnabled(enabled);
}

// ---- handlers ---------------------------------------------------------------

void TMainForm::Handle(const std::function<void()>& handler)
{
    handler();
    // After the handler returns, a close deferred by closeEvent is completed once nothing is
    // running.
    if (closePending_ && !runner_->Busy()) {
        closePending_ = false;
        close();
    }
}

void TMainForm::GoAllButtonClick()
{
    Handle([this] { runner_->GoAll(); });
}

void TMainForm::RSTestButtonClick()
{
    Handle([this] { runner_->RSTestButton(); });
}

void TMainForm::SingleTestClick(TestId test)
{
    Handle([this, test] { runner_->SingleTest(test); });
}

void TMainForm::ClearScrollBoxButtonClick()
{
    // Clearing is ignored while a test runs, because the runner still writes to the last row.
    if (!runner_->Busy()) ClearScrollBox();
}

// SetupMMClick, the five instrument handlers and AboutMMClick.
void TMainForm::ShowModal(MenuWindow which)
{
    QDialog* window = menuWindows_[static_cast<size_t>(which)];
    // A window that was never handed over, or any click while busy, is ignored; otherwise the
    // dialog runs modally until it is closed.
    if (window && !runner_->Busy()) window->exec();
}

void TMainForm::ExitMMClick()
{
    // This goes through closeEvent, so a running test defers it in the same way as the close box.
    close();
}

void TMainForm::ContentsMMClick()
{
    // The help is bundled into the program and shown in its own window, which
    // stays open beside this one; a second click brings the same window forward.
    QDialog* help = menuWindows_[static_cast<size_t>(MenuWindow::Contents)];
    // When no help window was handed over, the item does nothing.
    if (!help) return;
    help->show();
    help->raise();
    help->activateWindow();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A running test is asked to stop at its next step; its handler closes the
    // port and then closes the window (Handle).
    if (runner_->Busy()) {
        // The close is ignored for now; closePending_ makes Handle call close() again once the
        // running handler returns.
        runner_->RequestStop();
        closePending_ = true;
        event->ignore();
        return;
    }
    // The port is closed only when nothing uses it.
    link_->Close();
    event->accept();
}

}  // namespace diagbench
