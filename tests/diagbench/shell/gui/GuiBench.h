// A main window on a scripted monitor and a virtual clock, with its settings
// file in a temporary folder, and message boxes recorded instead of shown.
#pragma once

#include <QLabel>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>

#include "diagbench/shell/MainUnit.h"
#include "tests/diagbench/shell/common/FakeMonitor.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/VirtualClock.h"

namespace testkit {

struct Message {
    QMessageBox::Icon icon;
    QString title, text;
};

struct GuiBench {
    GuiBench()
    {
        monitor.Attach(line);
        form = std::make_unique<diagbench::TMainForm>(
            [this](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock, dir.Path());
        form->message = [this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
            messages.push_back({icon, title, text});
        };
    }
    std::filesystem::path Ini() const { return dir / "Benchset.ini"; }
    std::string IniBytes() const
    {
        std::ifstream in(Ini(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Puts something that is not a plain file where Benchset.ini belongs: a
    // FIFO, or a link to an endless device. Both must read as defaults at
    // once and never be replaced.
    enum class Odd { Fifo, EndlessDevice };
    static const char* Name(Odd odd) { return odd == Odd::Fifo ? "FIFO" : "link to /dev/zero"; }
    void MakeOddIni(Odd odd) const
    {
        if (odd == Odd::Fifo)
            ::mkfifo(Ini().c_str(), 0644);
        else
            std::filesystem::create_symlink("/dev/zero", Ini());
    }
    QToolButton* Button(const char* name) const { return form->findChild<QToolButton*>(QString::fromLatin1(name)); }

    ScratchDir dir{"diagbench-gui"};
    VirtualClock clock;
    ScriptedLine line{clock};
    FakeMonitor monitor;
    std::unique_ptr<diagbench::TMainForm> form;
    std::vector<Message> messages;
};

inline QColor TextColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

}  // namespace testkit
