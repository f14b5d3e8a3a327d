// The shared help window: a bundled text shown as formatted text, in a window
// that can be resized and is found by its names.
#include <QPushButton>
#include <QTextBrowser>
#include <QTextTable>
#include <QtTest>

#include "common/help/HelpWindow.h"

using common::HelpWindow;

// Each case loads from the test's Qt resources and checks the rendered document, not the source
// text.
class HelpWindowTest : public QObject {
    Q_OBJECT
private slots:
    void markdownAndHtmlAreShownFormatted();
    void aMissingTextSaysSoInsteadOfAnEmptyWindow();
    void theWindowIsResizableAndNamed();
};

void HelpWindowTest::markdownAndHtmlAreShownFormatted()
{
    HelpWindow md(QStringLiteral("Справка"), QStringLiteral(":/test/Sample.md"));
    QVERIFY(md.Loaded());
    const QString text = md.Browser()->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Заголовок")), qPrintable(text));
    // Bold markers left in the plain text would mean the Markdown was shown as source.
    QVERIFY2(!text.contains(QStringLiteral("**")), "Markdown is rendered, not shown as source");
    QVERIFY2(!text.contains(QStringLiteral("|---|")), "the table is a table");
    bool table = false;
    // Walks every block of the document; any block inside a table sets the flag.
    for (QTextBlock b = md.Browser()->document()->begin(); b.isValid(); b = b.next())
        table = table || QTextCursor(b).currentTable() != nullptr;
    QVERIFY(table);

    HelpWindow html(QStringLiteral("Справка"), QStringLiteral(":/test/Sample.html"));
    QVERIFY(html.Loaded());
    // Trimmed, since the HTML layout may add surrounding whitespace.
    QCOMPARE(html.Browser()->toPlainText().trimmed(), QStringLiteral("Справка\nТекст в HTML."));
}

void HelpWindowTest::aMissingTextSaysSoInsteadOfAnEmptyWindow()
{
    HelpWindow w(QStringLiteral("Справка"), QStringLiteral(":/test/None.md"));
    QVERIFY(!w.Loaded());
    // The placeholder text also names the missing resource path.
    QVERIFY(w.Browser()->toPlainText().contains(QStringLiteral("не найден")));
    QVERIFY(w.Browser()->toPlainText().contains(QStringLiteral(":/test/None.md")));
}

void HelpWindowTest::theWindowIsResizableAndNamed()
{
    HelpWindow w(QStringLiteral("Справка Diagbench"), QStringLiteral(":/test/Sample.md"));
    w.Present();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.objectName(), QStringLiteral("HelpWindow"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Справка Diagbench"));
    QCOMPARE(w.accessibleName(), QStringLiteral("Справка Diagbench"));
    QVERIFY(!w.isModal());
    // Different minimum and maximum sizes mean the window is not fixed in size.
    QVERIFY(w.minimumSize() != w.maximumSize());
    auto* browser = w.findChild<QTextBrowser*>(QStringLiteral("HelpText"));
    QVERIFY(browser);
    QCOMPARE(browser->accessibleName(), QStringLiteral("Текст справки"));
    QVERIFY(browser->isReadOnly());
    const QSize before = w.size();
    // Growing by 100 by 80 must land exactly, so nothing clamps the size.
    w.resize(before + QSize(100, 80));
    QCOMPARE(w.size(), before + QSize(100, 80));
    auto* close = w.findChild<QPushButton*>(QStringLiteral("CloseButton"));
    QVERIFY(close);
    QVERIFY(!close->accessibleName().isEmpty());
    close->click();
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
