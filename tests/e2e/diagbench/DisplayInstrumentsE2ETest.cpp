// End to end: the indicator and timer windows over the real serial layer,
// "COM n" mapped to a kkmsim process that plays the register at wire speed.
// What the windows show is read through assistive technology and compared with
// what kkmsim's trace says the unit's indicator and clock chip did.
#include <QAccessible>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "diagbench/controls/Digit.h"
#include "diagbench/controls/Matrix.h"
#include "diagbench/instruments/IndInstrUnit.h"
#include "diagbench/instruments/TimerInstrUnit.h"
#include "tests/diagbench/instruments/FormKit.h"
#include "tests/e2e/diagbench/KkmsimUnit.h"
#include "tests/support/ScratchDir.h"

using namespace diagbench;
using namespace testkit;

namespace {

// kkmsim's trace, read again at every look: it writes each event as one line.
class TraceFile {
public:
    explicit TraceFile(const std::string& tag) : dir_("diagbench-instruments"), path_(dir_ / (tag + ".jsonl")) {}
    std::string Path() const { return path_.string(); }

    // The value of key in the last event named ev that contains filter.
    std::optional<std::string> Last(const std::string& ev, const std::string& key, const std::string& filter = {}) const
    {
        std::ifstream in(path_);
        std::optional<std::string> found;
        const std::string evField = "\"ev\":\"" + ev + "\"", keyField = "\"" + key + "\":\"";
        for (std::string line; std::getline(in, line);) {
            if (line.find(evField) == std::string::npos || line.find(filter) == std::string::npos) continue;
            const auto at = line.find(keyField);
            if (at == std::string::npos) continue;
            const auto from = at + keyField.size();
            found = line.substr(from, line.find('"', from) - from);
        }
        return found;
    }

private:
    ScratchDir dir_;
    std::filesystem::path path_;
};

std::vector<int> HexBytes(const std::string& text)
{
    std::vector<int> bytes;
    for (size_t i = 0; i + 2 <= text.size(); i += 3) bytes.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// "3B 12A": the lit segments of the window's digits, position and letter.
QString ScreenLit(const TIndInstrForm& f)
{
    QStringList lit;
    for (int n = 1; n <= 12; ++n)
        if (const QString shown = Shown(f.Digit(n)); !shown.isEmpty()) lit << QStringLiteral("%1%2").arg(n).arg(shown);
    return lit.join(u' ');
}

// The same for the unit's indicator, from the trace's last picture of it.
QString UnitLit(const TraceFile& trace)
{
    QStringList lit;
    if (const auto segments = trace.Last("indicator", "segments")) {
        const auto bytes = HexBytes(*segments);
        for (int p = 0; p < static_cast<int>(bytes.size()); ++p)
            for (int k = 0; k < 8; ++k)
                if (!(bytes[p] >> k & 1)) lit << QStringLiteral("%1%2").arg(p + 1).arg(QChar(u'A' + k));
    }
    return lit.join(u' ');
}

// kkmsim on COM com, tracing into trace.
struct Sim : KkmsimUnit {
    Sim(int com, const TraceFile& trace, std::vector<std::string> more = {})
    {
        more.insert(more.begin(), {"--trace", trace.Path()});
        Serve(com, std::move(more));
    }
};

}  // namespace

class InstrumentsE2ETest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(common::WindowFont()); }
    void passLightsOnTheUnitTheSegmentShownOnScreen();
    void stepsLightOnTheUnitTheSegmentShownOnScreen();
    void timerShowsTheSimulatedClockAndFollowsIt_data();
    void timerShowsTheSimulatedClockAndFollowsIt();
};

void InstrumentsE2ETest::passLightsOnTheUnitTheSegmentShownOnScreen()
{
    TraceFile trace("ind");
    Sim sim(71, trace);
    QVERIFY2(sim.process->Serving(), sim.process->FirstLine().c_str());
    TIndInstrForm f(sim.link, sim.settings, platform::SystemClock());
    f.message = [](QWidget*, QMessageBox::Icon, const QString&, const QString& text) { QFAIL(qPrintable(text)); };
    f.show();

    // After every step, until position 2's fourth: the one position the unit
    // lights, and its one segment, are those the screen shows.
    constexpr int kSteps = 12;
    QStringList screen, unit;
    EveryPump(&f, [&] {
        screen << ScreenLit(f);
        unit << UnitLit(trace);
        if (screen.size() < kSteps) return false;
        f.findChild<QToolButton*>(QStringLiteral("StopButton"))->click();
        return true;
    });
    f.findChild<QToolButton*>(QStringLiteral("StartButton"))->click();

    QCOMPARE(unit, screen);
    const QStringList expected = {"1A", "1B", "1C", "1D", "1E", "1F", "1G", "1H", "2A", "2B", "2C", "2D"};
    QCOMPARE(screen, expected);
    // Stopped: the unit's indicator is dark and the port closed.
    QCOMPARE(*trace.Last("latch", "value", "\"addr\":\"8000\""), std::string("FF"));
    QVERIFY(!sim.link.IsOpen());
}

void InstrumentsE2ETest::stepsLightOnTheUnitTheSegmentShownOnScreen()
{
    TraceFile trace("keys");
    Sim sim(74, trace);
    QVERIFY2(sim.process->Serving(), sim.process->FirstLine().c_str());
    TIndInstrForm f(sim.link, sim.settings, platform::SystemClock());
    f.message = [](QWidget*, QMessageBox::Icon, const QString&, const QString& text) { QFAIL(qPrintable(text)); };
    f.show();
    const std::pair<Qt::Key, const char*> steps[] = {
        {Qt::Key_F3, "3A"}, {Qt::Key_F3, "3B"},   {Qt::Key_F5, "5A"},   {Qt::Key_F12, "12A"},
        {Qt::Key_F3, "3C"}, {Qt::Key_F11, "11A"}, {Qt::Key_F11, "11B"}, {Qt::Key_F1, "1A"},
    };
    for (auto [key, lit] : steps) {
        QTest::keyClick(&f, key);
        QCOMPARE(ScreenLit(f), QString::fromLatin1(lit));
        QCOMPARE(UnitLit(trace), QString::fromLatin1(lit));
    }
    QVERIFY(!sim.link.IsOpen());
}

void InstrumentsE2ETest::timerShowsTheSimulatedClockAndFollowsIt_data()
{
    QTest::addColumn<int>("com");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("baud");
    QTest::newRow("К board at 9600 baud") << 72 << QStringList() << int(kModelK) << 9600;
    QTest::newRow("Ф v.17 board at 10416 baud")
        << 73 << QStringList{"--board", "f17", "--speed", "10416"} << int(kModelF17) << 10416;
}

void InstrumentsE2ETest::timerShowsTheSimulatedClockAndFollowsIt()
{
    QFETCH(int, com);
    QFETCH(QStringList, options);
    QFETCH(int, model);
    QFETCH(int, baud);
    TraceFile trace("timer" + std::to_string(com));
    std::vector<std::string> more;
    for (const QString& o : options) more.push_back(o.toStdString());
    Sim sim(com, trace, more);
    QVERIFY2(sim.process->Serving(), sim.process->FirstLine().c_str());
    sim.settings.model = model;
    TTimerInstrForm f(sim.link, sim.settings, platform::SystemClock());
    std::vector<QString> messages;
    f.message = [&](QWidget*, QMessageBox::Icon, const QString&, const QString& text) { messages.push_back(text); };
    f.show();

    // At every look, the screen shows the registers of the clock chip's last
    // answer (date, month, hours, minutes, seconds); it runs until the seconds
    // have changed twice, or 8 s at most.
    QStringList mismatches, times;
    const auto t0 = std::chrono::steady_clock::now();
    EveryPump(&f, [&] {
        QString screen;
        for (int m = 1; m <= 10; ++m) screen += Shown(f.Matrix(m));
        // A read transaction of the chip: its address D1h, then registers 0 ... 7.
        const auto read = trace.Last("two-wire", "bytes", "\"chip\":\"clock\",\"bytes\":\"D1");
        QString chip;
        if (read) {
            const auto r = HexBytes(*read);
            if (r.size() >= 9)
                for (int reg : {4, 5, 2, 1, 0})
                    chip += QStringLiteral("%1").arg(r[1 + reg], 2, 16, QChar(u'0')).toUpper();
        }
        if (screen != chip) mismatches << screen + " / " + chip;
        if (times.isEmpty() || times.back() != screen) times << screen;
        if (times.size() < 3 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(8)) return false;
        f.findChild<QToolButton*>(QStringLiteral("StopButton"))->click();
        return true;
    });
    f.findChild<QToolButton*>(QStringLiteral("StartButton"))->click();

    QVERIFY(messages.empty());
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
    // kkmsim's clock starts at 15.03, 10:30:00 and runs with simulated time.
    QVERIFY2(times.size() >= 3, qPrintable(times.join(u' ')));
    QVERIFY(times[0].startsWith(QStringLiteral("15031030")));
    QVERIFY(times.back() > times[1]);
    QCOMPARE(sim.link.BaudRate, baud);
    QVERIFY(!sim.link.IsOpen());
}

QTEST_MAIN(InstrumentsE2ETest)
#include "DisplayInstrumentsE2ETest.moc"
