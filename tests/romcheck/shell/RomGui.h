// The main window and its dialogs over the scripted rig on a virtual clock,
// with Romtool.ini in a temporary folder.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/comparer/AboutUnit.h"
#include "common/comparer/ReportUnit.h"
#include "romcheck/shell/NastrUnit.h"
#include "romcheck/shell/VCMainUnit.h"
#include "tests/romcheck/common/FakeRomRig.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

// Slots get the whole assembly through this struct: the main window, its three dialogs and the
// fake hardware behind them. Members are declared in dependency order, so dir, clock, line and rig
// are built before form and destroyed after it.
struct RomGui {
    RomGui()
    {
        // The rig must sit on the line before the form exists, because the form opens ports only
        // through this line.
        rig.Attach(line);
        // The opener lambda captures this, so the form must not outlive the RomGui that created
        // it.
        form = std::make_unique<romcheck::TVCMainForm>(
            [this](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock, Folder());
        // The dialogs get the form as their Qt parent, so destroying form deletes them. The raw
        // pointers are never freed here.
        nastr = new romcheck::TNastrForm(form->Settings(), form.get());
        report = new common::TReportForm(form->ReportLines(), form.get());
        about = new common::TAboutBox({}, form.get());
        form->SetWindows(nastr, report, about);
    }
    // Appending an empty element adds a trailing separator to the scratch folder path.
    std::filesystem::path Folder() const { return dir / ""; }
    void WriteReference(const char* name, const testkit::Bytes& bytes) const
    {
        std::ofstream(Folder() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Ini() const
    {
        // If the file is missing the stream fails and the iterator range is empty, so Ini()
        // returns an empty string rather than throwing.
        std::ifstream in(Folder() / "Romtool.ini", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    testkit::ScratchDir dir{"romcheck-gui"};
    testkit::VirtualClock clock{1000};
    testkit::ScriptedLine line{clock};
    testkit::FakeRomRig rig;
    std::unique_ptr<romcheck::TVCMainForm> form;
    romcheck::TNastrForm* nastr = nullptr;
    common::TReportForm* report = nullptr;
    common::TAboutBox* about = nullptr;
};
