// A main window on a scripted monitor and a virtual clock, with its settings
// file in a temporary folder, and message boxes recorded instead of shown.
#pragma once

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "diagbench/shell/MainUnit.h"
#include "tests/diagbench/shell/common/FakeMonitor.h"
#include "tests/support/VirtualClock.h"

namespace diagbench::testkit {

struct Message {
    QMessageBox::Icon icon;
    QString title, text;
};

struct GuiBench {
    GuiBench()
    {
        monitor.Attach(line);
        form = std::make_unique<TMainForm>([this](int n, std::string& e) { return line.Open(n, e); }, clock,
                                           std::filesystem::path(dir.path().toStdString()));
        form->message = [this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
            messages.push_back({icon, title, text});
        };
    }
    std::filesystem::path Ini() const { return std::filesystem::path(dir.path().toStdString()) / "Benchset.ini"; }
    std::string IniBytes() const
    {
        std::ifstream in(Ini(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    QToolButton* Button(const char* name) const { return form->findChild<QToolButton*>(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    testsupport::VirtualClock clock;
    testsupport::ScriptedLine line{clock};
    FakeMonitor monitor;
    std::unique_ptr<TMainForm> form;
    std::vector<Message> messages;
};

inline QColor TextColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

}  // namespace diagbench::testkit
