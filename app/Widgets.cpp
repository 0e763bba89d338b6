/*
 * Small widgets with their own event handling: a frame moved by dragging its bare surface and
 * answering Escape and Enter through callbacks it is given, a line edit that keeps ';' out of a
 * record field, a label and a check box that turn mouse events into signals, and a millimetre
 * edit. The millimetre edit checks each text change with layout::parseMillimetres. A refused text
 * tints the field and puts the reason in the tooltip, while an accepted length inside low..high
 * emits valueEdited. setValue writes its text without sending it back through that check.
 */
#include "Widgets.h"

#include "LayoutPanel.h"
#include "Millimetres.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <limits>

void DraggablePanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Only a left press where no child widget lies starts a drag, so presses on the panel's
    // controls reach the controls instead.
    if (event->button() == Qt::LeftButton && !childAt(at)) {
        dragging_ = true;
        grabbedAt_ = at;
    }
    QFrame::mousePressEvent(event);
}

void DraggablePanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    // The panel keeps the offset it was grabbed at: pressed at (10,5) in the panel with the cursor
    // at (200,100) in the parent, the panel moves to (190,95).
    move(parentWidget()->mapFromGlobal(event->globalPosition().toPoint()) - grabbedAt_);
}

void DraggablePanel::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QFrame::mouseReleaseEvent(event);
}

void DraggablePanel::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Escape is checked before Enter, and a key whose callback is unset goes on to QFrame.
    if (event->key() == Qt::Key_Escape && onEscape)
        onEscape();
    else if (enter && onEnter)
        onEnter();
    else
        QFrame::keyPressEvent(event);
}

namespace {

// A pasted ';' becomes a space.
class NoFieldSeparator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // The text is altered in place and always accepted, so a paste is never refused: "a;b"
        // becomes "a b".
        input.replace(QLatin1Char(';'), QLatin1Char(' '));
        return Acceptable;
    }
};

} // namespace

RecordFieldEdit::RecordFieldEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new NoFieldSeparator(this));
    // Lifts QLineEdit's default length limit.
    setMaxLength(std::numeric_limits<int>::max());
}

void RecordFieldEdit::keyPressEvent(QKeyEvent* event)
{
    // Accepting the event without passing it on drops the typed ';'; otherwise the validator would
    // turn it into a space.
    if (event->text() == QLatin1String(";")) {
        event->accept(); // refused
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CardImage::mousePressEvent(QMouseEvent* event)
{
    emit pressed(event->position().toPoint());
    QLabel::mousePressEvent(event);
}

void MouseReleaseCheckBox::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class toggles first, so a slot on mouseReleased reads the new state.
    QCheckBox::mouseReleaseEvent(event); // toggles first
    emit mouseReleased();
}

namespace {

// A length with no more decimals than it needs, its decimal separator a comma where
// the user's locale writes one (and a point everywhere else: the edits read only those).
QString shownLength(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Zeros are trimmed only after a decimal point: with 2 decimals 85.60 gives "85.6" and 85.00
    // gives "85." then "85", while with 0 decimals "100" stays whole.
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative such as -0.01 with 1 decimal prints "-0.0", which trims to "-0".
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    if (QLocale().decimalPoint() == QStringLiteral(","))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

} // namespace

MillimetreEdit::MillimetreEdit(QWidget* parent, int decimals, double low, double high)
    : QLineEdit(parent), decimals_(decimals), low_(low), high_(high)
{
    // Every text change, typed or pasted, is checked; setting_ skips the one setValue makes.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!setting_)
            take(text);
    });
}

void MillimetreEdit::setValue(double value)
{
    setting_ = true;
    // The given value is not range-checked, and no valueEdited is emitted for it.
    setText(shownLength(value, decimals_));
    setting_ = false;
    value_ = value;
    mark({});
}

void MillimetreEdit::setHelp(const QString& help)
{
    help_ = help;
    // While a reason fills the tooltip the new help waits; mark() shows it once the text becomes
    // acceptable.
    if (acceptable_ || text().isEmpty())
        setToolTip(help);
}

void MillimetreEdit::take(const QString& text)
{
    const std::optional<double> length = layout::parseMillimetres(text.toStdString(), decimals_);
    if (!length) {
        // With 2 decimals the example reads 1.25; with 1 it reads 85.6.
        const QString example = shownLength(decimals_ > 1 ? 1.25 : 85.6, decimals_);
        mark(QStringLiteral("Въведете число в милиметри с точка или запетая и до %1 %2 след нея, например %3.")
                 .arg(decimals_)
                 .arg(decimals_ == 1 ? QStringLiteral("цифра") : QStringLiteral("цифри"))
                 .arg(example));
        return;
    }
    // An out-of-range number is refused, and value_ keeps the last length taken.
    if (*length < low_ || *length > high_) {
        mark(QStringLiteral("Въведете от %1 до %2 мм.").arg(shownLength(low_, decimals_), shownLength(high_, decimals_)));
        return;
    }
    value_ = *length;
    mark({});
    emit valueEdited(value_);
}

void MillimetreEdit::mark(const QString& reason)
{
    const bool acceptable = reason.isEmpty();
    QPalette shown = palette();
    // The normal colour comes from a default palette, so a tint never lingers.
    shown.setColor(QPalette::Base, acceptable ? QPalette().color(QPalette::Base) : QColor(255, 214, 214));
    setPalette(shown);
    setToolTip(acceptable ? help_ : reason);
    // acceptableChanged fires only when acceptability flips, not on every keystroke.
    if (acceptable != acceptable_) {
        acceptable_ = acceptable;
        emit acceptableChanged(acceptable);
    }
}

void MillimetreEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Steps only from acceptable text, since otherwise value_ may not match what is shown.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && acceptable_) {
        const double step = key == Qt::Key_Up ? 0.1 : -0.1;
        // The step lands on a tenth and stays in range: 85.63 plus 0.1 gives 857.3 tenths, rounded
        // to 85.7. setValue emits nothing, so valueEdited is emitted here.
        const double stepped = std::clamp(std::round((value_ + step) * 10) / 10, low_, high_);
        setValue(stepped);
        emit valueEdited(value_);
        return;
    }
    QLineEdit::keyPressEvent(event);
}
