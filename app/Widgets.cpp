#include "Widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QValidator>

#include <limits>

void DraggablePanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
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
    move(parentWidget()->mapFromGlobal(event->globalPosition().toPoint()) - grabbedAt_);
}

void DraggablePanel::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QFrame::mouseReleaseEvent(event);
}

namespace {

// A pasted ';' becomes a space.
class NoFieldSeparator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input.replace(QLatin1Char(';'), QLatin1Char(' '));
        return Acceptable;
    }
};

} // namespace

RecordFieldEdit::RecordFieldEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new NoFieldSeparator(this));
    setMaxLength(std::numeric_limits<int>::max());
}

void RecordFieldEdit::keyPressEvent(QKeyEvent* event)
{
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
    QCheckBox::mouseReleaseEvent(event); // toggles first
    emit mouseReleased();
}
