#include "common/help/HelpWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace common {

HelpWindow::HelpWindow(const QString& title, const QString& resource, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(title);
    setAccessibleName(title);
    // A window of its own beside the program's, with the usual frame: it can be
    // moved, resized and maximised while the person reads.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setModal(false);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpText"));
    browser_->setAccessibleName(QStringLiteral("Текст справки"));
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);  // links inside the text (#anchors) move within it
    // The programs' window font is small for pages of prose: the text gets at least 10 points.
    QFont font = browser_->font();
    if (font.pointSizeF() < 10) font.setPointSizeF(10);
    browser_->setFont(font);

    QFile file(resource);
    if (file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file.readAll());
        if (resource.endsWith(QStringLiteral(".md"), Qt::CaseInsensitive))
            browser_->setMarkdown(text);
        else
            browser_->setHtml(text);
        loaded_ = true;
    } else {
        browser_->setPlainText(QStringLiteral("Текст справки не найден в программе (%1).").arg(resource));
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setAccessibleName(QStringLiteral("Закрыть справку"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    resize(640, 560);
}

void HelpWindow::Present()
{
    if (!isVisible()) browser_->verticalScrollBar()->setValue(0);
    show();
    raise();
    activateWindow();
}

}  // namespace common
