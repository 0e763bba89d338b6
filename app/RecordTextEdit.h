#pragma once
// The editor page's memo: the record text shown and typed in line by line, for lists of a
// million lines. The text lives in records::EditedText, which reads the record text's
// shared bytes instead of copying them; only the lines in sight are laid out and painted.
// No wrapping; both scroll bars always on.
#include "EditedText.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <memory>

class QMenu;
class QTextLayout;

class RecordTextEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit RecordTextEdit(QWidget* parent = nullptr);
    ~RecordTextEdit() override;

    // Shows `text` from its start, with no history of edits; its bytes are shared.
    void setRecordText(const records::RecordText& text);
    // Whether the text differs from the one set or last taken back.
    bool isTyped() const { return text_.isModified(); }
    // The record text with what was typed; the one set (its bytes shared) when nothing
    // differs. What is shown stays, and so does the history of edits.
    records::RecordText takeRecordText();
    const records::EditedText& editedText() const { return text_; }

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    // The right click's menu: the standard edit actions in Qt's own words.
    QMenu* createStandardContextMenu();

    // The whole text with '\n' between lines, and the selected part of it.
    QString toPlainText() const;
    QString selectedText() const;
    records::TextPosition caret() const { return caret_; }
    // Moves the caret; with `keepAnchor` the selection reaches from where it started.
    void setCaret(records::TextPosition at, bool keepAnchor = false);
    void moveCaretToEnd() { setCaret(text_.end()); }
    // Replaces the selection by `text`, as a paste does (a user's edit).
    void insertPlainText(const QString& text);

public slots:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();

signals:
    // The user changed the text: typing, pasting, cutting, undoing, redoing.
    void textEdited();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Move { CharLeft, CharRight, LineUp, LineDown, PageUp, PageDown, WordLeft, WordRight, LineStart,
                      LineEnd, TextStart, TextEnd };
    enum class Command { None, Move, Type, NewLine, DeleteBack, DeleteForward, DeleteWordBack, DeleteWordForward,
                         Undo, Redo, Cut, Copy, Paste, SelectAll };
    struct KeyAction {
        Command command = Command::None;
        Move move = Move::CharLeft;
        bool select = false;
    };
    KeyAction actionFor(const QKeyEvent* event) const;
    static bool edits(Command command);

    QString lineString(std::size_t line) const;
    // Line `line` laid out in the widget's font, with the input method's text at the caret.
    std::unique_ptr<QTextLayout> layoutLine(std::size_t line) const;
    qreal xOfColumn(records::TextPosition at) const;
    records::TextPosition positionAt(QPoint point) const;
    records::TextPosition moved(Move move) const;
    records::TextPosition verticallyMoved(long long lines) const;
    // The word (a run of letters and digits, of spaces, or of other signs) at a position.
    std::pair<std::size_t, std::size_t> wordAt(records::TextPosition at) const;

    int firstLine() const;
    int visibleLines() const;
    int lineTop(std::size_t line) const;
    int textLeft() const;
    QRect caretRect() const;
    bool hasSelection() const { return anchor_ != caret_; }
    records::TextPosition selectionStart() const { return std::min(anchor_, caret_); }
    records::TextPosition selectionEnd() const { return std::max(anchor_, caret_); }

    // The user's edits: `text` in place of the selection; then what every edit needs.
    void replaceSelection(const QString& text, records::EditKind kind);
    void removeTo(records::TextPosition other, records::EditKind kind);
    // `inOneLine`: the edit changed one line and moved none.
    void afterEdit(std::size_t fromLine, std::size_t toLine, bool inOneLine);
    void deleteSelection();
    // The selection the mouse made becomes what a middle click pastes, where the system
    // has such a selection.
    void offerSelection();

    void measureFont();
    // The width the horizontal scroll bar covers grows to the widest of these lines.
    void widenTo(std::size_t fromLine, std::size_t toLine);
    void widenTo(qreal width);
    void updateScrollBars();
    void ensureCaretVisible();
    void restartBlink();

    records::EditedText text_;
    records::TextPosition caret_;
    records::TextPosition anchor_;
    qreal preferredX_ = -1; // kept while moving up and down, so the caret comes back
    bool readOnly_ = false;
    bool dragging_ = false;
    QString preedit_; // the input method's text not yet committed, shown at the caret
    int preeditCursor_ = 0;
    int lineHeight_ = 1;
    qreal contentWidth_ = 0;
    QBasicTimer blink_;
    bool caretOn_ = true;
};
