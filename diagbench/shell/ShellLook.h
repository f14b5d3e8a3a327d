// Fonts, pictures and message boxes shared by the Diagbench windows.
#pragma once

#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace diagbench {

// The windows' font: a small sans-serif face with 13-pixel text at 8 points,
// "Liberation Sans" where installed, else the nearest the system has.
QFont ShellFont(bool bold = false);

// Tool-bar pictures (drawn at run time, 28 x 28) and the program icon.
enum class ToolPicture { GoAll, RS, Ram, Rom, Em, Timer, Bfp, Ind, Sound, Clear };
QIcon DrawToolPicture(ToolPicture picture);
QIcon ProgramIcon();

// A message box with one OK button. Windows keep one of these as a member so
// that tests can see what would have been shown.
using MessageFunction =
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)>;
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

}  // namespace diagbench
