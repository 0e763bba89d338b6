#pragma once
// Small widgets of the window, each with one job of its own.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include <functional>

// A panel that the operator drags by its bare surface (not by a control or label on it).
// Escape and Enter that its controls leave unused run what the panel gives them.
class DraggablePanel : public QFrame {
public:
    using QFrame::QFrame;

    std::function<void()> onEscape;
    std::function<void()> onEnter;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging_ = false;
    QPoint grabbedAt_; // where the panel was pressed, in its own coordinates
};

// An edit of one record field: a typed ';' is refused and a pasted one becomes a space,
// so the field never splits; a field of any length fits.
class RecordFieldEdit : public QLineEdit {
public:
    explicit RecordFieldEdit(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The card preview image; a press of any mouse button on it is reported.
class CardImage : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void pressed(QPoint position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A check box that reports the release of the mouse on it, after it has toggled; the
// keyboard toggles it without that report.
class MouseReleaseCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

signals:
    void mouseReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// An edit of a length in millimetres, from `low` to `high` with up to `decimals`
// decimals; '.' and ',' are both the decimal separator, whatever the user's locale.
// Nothing typed is dropped: a text that is no such length stays as typed, marked, with
// the reason as its tooltip, and value() keeps the last length taken. Up and Down step
// by 0.1 mm.
class MillimetreEdit : public QLineEdit {
    Q_OBJECT
public:
    MillimetreEdit(QWidget* parent, int decimals, double low, double high);

    double value() const { return value_; }
    // Whether the text is a length the edit takes.
    bool acceptable() const { return acceptable_; }
    // Shows a length in the user's number format, without trailing zeros.
    void setValue(double value);
    // The tooltip shown while the text is acceptable.
    void setHelp(const QString& help);

signals:
    // A length typed, or stepped to, that the edit takes.
    void valueEdited(double value);
    void acceptableChanged(bool acceptable);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void take(const QString& text);
    void mark(const QString& reason);

    int decimals_;
    double low_, high_;
    double value_ = 0;
    bool acceptable_ = false;
    bool setting_ = false; // setValue() is writing the text
    QString help_;
};
