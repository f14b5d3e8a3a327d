/*
 * Gives screen readers what the indicator controls show, by registering a factory that supplies
 * TDigit and TMatrix with their own accessible interfaces, both reporting static text. These
 * interfaces compute name, value and description afresh on every query. NotifyShownChanged tells
 * assistive technology when to ask again; TDigit calls it on every change.
 */
#include "diagbench/controls/ControlAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "diagbench/controls/Digit.h"
#include "diagbench/controls/Matrix.h"

namespace diagbench {

namespace {

// Both controls read as static text: the name is the owner's (its accessible
// name, e.g. the position), the value what is shown, the description says it in words.
class DigitAccessible : public QAccessibleWidget {
public:
    explicit DigitAccessible(TDigit* digit) : QAccessibleWidget(digit, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        // The factory creates this interface only for TDigit objects, which is what makes the
        // static cast hold.
        auto* digit = static_cast<TDigit*>(widget());
        const QString lit = digit->LitSegments();
        switch (t) {
        case QAccessible::Name:
            return digit->accessibleName().isEmpty() ? QStringLiteral("Цифра индикатора") : digit->accessibleName();
        case QAccessible::Value: return lit;
        case QAccessible::Description: {
            if (lit.isEmpty()) return QStringLiteral("Все сегменты погашены");
            QStringList letters;
            for (QChar c : lit) letters << QString(c);
            // One lit segment reads singular, more read plural with the letters joined by commas,
            // so "AF" becomes "Горят сегменты A, F".
            return (lit.size() == 1 ? QStringLiteral("Горит сегмент ") : QStringLiteral("Горят сегменты ")) +
                   letters.join(QStringLiteral(", "));
        }
        default: return QAccessibleWidget::text(t);
        }
    }
};

class MatrixAccessible : public QAccessibleWidget {
public:
    explicit MatrixAccessible(TMatrix* matrix) : QAccessibleWidget(matrix, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        auto* matrix = static_cast<TMatrix*>(widget());
        switch (t) {
        case QAccessible::Name:
            return matrix->accessibleName().isEmpty() ? QStringLiteral("Знак") : matrix->accessibleName();
        case QAccessible::Value: return matrix->SymText();
        case QAccessible::Description: {
            QString text =
                QStringLiteral("Знак «%1», код %2H")
                    .arg(matrix->SymText(), QString::number(matrix->Sym(), 16).toUpper().rightJustified(2, u'0'));
            // A code outside the character table shows all dots dark.
            if (matrix->Sym() != ' ' && MatrixPattern(matrix->Sym()) == MatrixPattern(' '))
                text += QStringLiteral(", не отображается");
            return text;
        }
        default: return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* ControlFactory(const QString& className, QObject* object)
{
    // Non-widget objects and classes other than the two controls get nullptr, which leaves them to
    // Qt's other factories and defaults.
    if (!object || !object->isWidgetType()) return nullptr;
    // Compares by the meta-object's class name, so a subclass with its own Q_OBJECT name is not
    // matched.
    if (className == QLatin1String(TDigit::staticMetaObject.className()))
        return new DigitAccessible(static_cast<TDigit*>(object));
    if (className == QLatin1String(TMatrix::staticMetaObject.className()))
        return new MatrixAccessible(static_cast<TMatrix*>(object));
    return nullptr;
}

}  // namespace

void InstallControlAccessibility()
{
    // A function-local static is initialised once, so the factory is registered on the first call
    // only, however many controls call this.
    static const bool installed = (QAccessible::installFactory(ControlFactory), true);
    (void)installed;
}

void NotifyShownChanged(QWidget* control, const QString& value)
{
    // Skipped when no assistive technology is active, so building the events costs nothing then.
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent valueChanged(control, value);
    QAccessible::updateAccessibility(&valueChanged);
    // A separate description event follows, because the description is derived from the same
    // content and has changed too.
    QAccessibleEvent descriptionChanged(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&descriptionChanged);
}

}  // namespace diagbench
