// The help of a program, shown in a window of its own: a text bundled into the
// program as a Qt resource, Markdown (a name ending in .md) or HTML. The
// window is resizable and stays open beside the program's windows; showing it
// again brings the same window to the front.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace common {

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    // title: the window's caption; resource: the text, e.g. ":/help/Diagbench.md".
    HelpWindow(const QString& title, const QString& resource, QWidget* parent = nullptr);

    // Shows the window (again) at the top of its text and brings it to the front.
    void Present();

    QTextBrowser* Browser() const { return browser_; }
    // False when the resource was missing; the window then says so in its text.
    bool Loaded() const { return loaded_; }

private:
    QTextBrowser* browser_ = nullptr;
    bool loaded_ = false;
};

}  // namespace common
