#pragma once
// Small widgets of the window, each with one job of its own.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

// A panel that the operator drags by its bare surface (not by a control or label on it).
class DraggablePanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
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
