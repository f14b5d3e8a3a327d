/*
 * Builds the parts the settings dialogs share. These are a combo box that refuses typed
 * characters, the tab control and its pages, a page of COM port radio buttons, the OK button, and
 * the warning shown when settings could not be stored. Port numbers here start at 1: AddPortPage
 * checks button checked − 1, and CheckedPort returns the index + 1.
 */
#include "common/comparer/SettingsParts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace common {

namespace {

// A key that would type a character rather than move through the list.
bool TypesCharacter(const QKeyEvent* key)
{
    const QString text = key->text();
    // Printable text without Ctrl or Alt counts as typing. Arrows, Enter and Ctrl shortcuts carry
    // empty or non-printing text, or a modifier, so they still reach the combo box.
    return !text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

ListOnlyComboBox::ListOnlyComboBox(QWidget* parent) : QComboBox(parent)
{
    // The filter sits on the popup list, so keys pressed while the list is open reach eventFilter.
    view()->installEventFilter(this);
}

void ListOnlyComboBox::keyPressEvent(QKeyEvent* event)
{
    if (TypesCharacter(event)) {
        QApplication::beep();
        // Accepting the event without passing it to QComboBox keeps the base class from selecting
        // an item by the typed text.
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool ListOnlyComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // The open list would jump to an item by its first letters; it takes no typing either.
    if (event->type() == QEvent::KeyPress && TypesCharacter(static_cast<QKeyEvent*>(event))) {
        QApplication::beep();
        // Returning true stops the key before the list sees it.
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

QTabWidget* AddPageControl(QWidget* dialog, int clientWidth, int height)
{
    auto* pages = new QTabWidget(dialog);
    pages->setObjectName(QStringLiteral("PageControl"));
    // Leaves a 4-pixel margin on each side. Example: a client width of 300 gives a width of 292.
    pages->setGeometry(4, 4, clientWidth - 8, height);
    return pages;
}

QWidget* AddPage(QTabWidget* pages, const char* name, const QString& caption)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    pages->addTab(page, caption);
    return page;
}

std::vector<QRadioButton*> AddPortPage(QTabWidget* pages, int count, int checked)
{
    QWidget* page = AddPage(pages, "PortTabSheet", QStringLiteral("Порты"));
    common::AddLabel(page, QStringLiteral("Выберите COM порт к которому подключен \nмикроконтроллер:"), 8, 8);
    std::vector<QRadioButton*> buttons;
    for (int i = 0; i < count; ++i) {
        const QString caption = QStringLiteral("COM %1").arg(i + 1);
        auto* radio = new QRadioButton(caption, page);
        radio->setObjectName(QStringLiteral("COM%1RadioButton").arg(i + 1));
        radio->setAccessibleName(caption);
        // Ports 1–4 form a column at x 24 and the rest a column at x 160. Rows step 24 pixels from
        // y 48. Example: i 5 (COM 6) lands at x 160, y 72.
        radio->setGeometry(i < 4 ? 24 : 160, 48 + 24 * (i % 4), 100, 19);
        buttons.push_back(radio);
    }
    // checked must lie between 1 and count, or the index falls outside buttons.
    buttons[checked - 1]->setChecked(true);
    return buttons;
}

int CheckedPort(const std::vector<QRadioButton*>& buttons)
{
    int port = 1;
    // When several buttons are checked, the last one wins. When none is, port 1 is returned.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked()) port = static_cast<int>(i) + 1;
    return port;
}

QPushButton* AddOkButton(QWidget* dialog, int y)
{
    QPushButton* ok = common::AddButton(dialog, "OkButton", QStringLiteral("Ok"), QRect(121, y, 75, 25));
    ok->setDefault(true);
    return ok;
}

bool SettingsStored(const common::MessageFunction& message, QWidget* dialog, const platform::Result& result)
{
    // A successful result returns true without any message. A failure shows the warning with the
    // result's reason, then returns false.
    if (result) return true;
    message(dialog, QMessageBox::Warning, QStringLiteral("Настройка"),
            QStringLiteral("Настройки не сохранены: %1").arg(QString::fromStdString(result.reason())));
    return false;
}

}  // namespace common
