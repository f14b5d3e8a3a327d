// End to end: the keyboard, connector and RAM instrument windows over the
// real serial layer, "COM n" mapped to a kkmsim process that plays the unit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "diagbench/instruments/KeybInstrUnit.h"
#include "diagbench/instruments/PerifInstrUnit.h"
#include "diagbench/instruments/RamInstrUnit.h"
#include "tests/diagbench/instruments/FormKit.h"
#include "tests/e2e/diagbench/KkmsimUnit.h"
#include "tests/support/ScratchDir.h"

using namespace diagbench;
using namespace testkit;

namespace {

class Instruments : public ::testing::Test, protected KkmsimUnit {
protected:
    void Start(int com, std::vector<std::string> options)
    {
        ASSERT_TRUE(Serve(com, std::move(options))) << process->FirstLine();
    }
    template <typename Form>
    void RecordMessages(Form& form)
    {
        form.message = [this](QWidget*, QMessageBox::Icon, const QString&, const QString& text) {
            messages.push_back(text.toStdString());
        };
    }
    std::string TraceText()
    {
        process.reset();  // flushes the trace
        std::ifstream in(trace);
        std::stringstream text;
        text << in.rdbuf();
        std::filesystem::remove(trace);
        return text.str();
    }

    std::vector<std::string> messages;
    const ScratchDir scratch{"instruments-e2e"};
    const std::filesystem::path trace = scratch / "trace.jsonl";
};

TEST_F(Instruments, KeyHeldOnTheUnitShowsPressedOnScreenWithItsTone)
{
    Start(71, {"--fast", "--key", "bKZ 0-600"});
    TKeybInstrForm form(link, settings, platform::SystemClock());
    RecordMessages(form);
    CountingSound sound;
    form.UseSound(sound);
    form.show();
    bool seen = false;
    int looks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        seen = seen || form.KeyShownPressed("bKZ");
        if (seen || ++looks > 500) form.close();  // the close box stops the scan, then closes
    });
    watch.start(20);
    form.StartButtonClick();
    EXPECT_TRUE(seen);
    EXPECT_GE(sound.tones, 1);
    EXPECT_FALSE(form.KeyShownPressed("b5"));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(Instruments, ConnectorStepsDriveTheUnitsLines)
{
    Start(72, {"--fast", "--trace", trace.string()});
    TPerifInstrForm form(link, settings, platform::SystemClock());
    RecordMessages(form);
    form.show();                     // activation: stepper phase 0Ch, supply byte FFh
    form.ManualButtons[0]->click();  // F1: 0C0h to the stepper latch
    form.ManualButtons[1]->click();  // F2: FFh, the supply line stays as it was
    form.ManualButtons[1]->click();  // F2: 7Fh, the supply line goes low
    form.ManualButtons[2]->click();  // F3: B_PRN (P3.3), high after reset, driven low
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(link.IsOpen());
    // The pin as the unit now has it, read back through its monitor.
    link.PortNumber = settings.port;
    ASSERT_TRUE(link.Open());
    uint8_t level = 1;
    ASSERT_TRUE(link.ReadPin(3, 3, level));
    link.Close();
    EXPECT_EQ(level, 0);
    const std::string text = TraceText();
    EXPECT_NE(text.find(R"("ev":"steppers","lines":"C")"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find(R"("tpu12":0)"), std::string::npos);
    // The step of F3 as the trace saw it land on the connector's pins.
    EXPECT_NE(text.find(R"("SDA_BFP":1,"B_PRN":0)"), std::string::npos) << text.substr(0, 2000);
}

TEST_F(Instruments, StuckRamBitIsListedWithWhatWasWrittenAndWhatCameBack)
{
    Start(73, {"--fast", "--ram-stuck", "4123:01:0"});
    TRamInstrForm form(link, settings, platform::SystemClock());
    RecordMessages(form);
    form.show();
    form.Test1ButtonClick();
    EXPECT_TRUE(messages.empty());
    const QAbstractItemModel* list = form.ListView->model();
    std::vector<std::string> rows;
    for (int r = 0; r < list->rowCount(); ++r) {
        std::string row;
        // Appended piece by piece: GCC 12 warns falsely on "literal" + std::string&&
        // (-Wrestrict, GCC bug 105651) in the optimised build.
        for (int c = 0; c < 3; ++c) {
            if (c) row += ' ';
            row += list->index(r, c).data().toString().toStdString();
        }
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"4123H 55H 54H", "4123H FFH FEH"}));
    EXPECT_EQ(form.ResultLabel->text().toStdString(), "Обнаружены сбойные ячейки");
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
