/*
 * Implements a scrolling plain-text editor for record text held as Windows-1251 bytes in a
 * records::EditedText, drawing each visible line with its own unwrapped QTextLayout. Key, mouse
 * and input-method events become either caret moves through setCaret or edits through
 * replaceSelection and removeTo. Each edit then goes through afterEdit, which widens the content,
 * resets the scroll ranges, keeps the caret in view and repaints. The caret and anchor are
 * line/column positions in text_, a selection is the span between them, and preferredX_ holds the
 * pixel x that vertical moves aim for. The vertical scroll bar counts lines and the horizontal one
 * counts pixels; contentWidth_ only grows until the text or font is replaced.
 */
#include "RecordTextEdit.h"

#include "QtText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethod>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

using records::EditKind;
using records::TextPosition;

namespace {

// The space around the text, as in Qt's own text edits.
constexpr int kMargin = 4;

// Each line separator Qt's texts know breaks the line; Windows-1251 has the rest.
std::string recordBytes(QString text)
{
    // Both Unicode separators are mapped before encoding, so text pasted from rich-text sources
    // splits into record lines instead of reaching toCp1251 as characters.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return toCp1251(text);
}

// Sorts a character into one of three classes that the word moves compare: 2 for letters, digits
// and underscore, 1 for other visible characters, and 0 for whitespace.
int wordClass(QChar c)
{
    if (c.isLetterOrNumber() || c == QLatin1Char('_'))
        return 2;
    return c.isSpace() ? 0 : 1;
}

// The tab before the shortcut is what makes a QMenu show it right-aligned as the action's
// shortcut; a key with no binding, such as UnknownKey, gets no tab at all.
QString shortcutText(QKeySequence::StandardKey key)
{
    const QString text = QKeySequence(key).toString(QKeySequence::NativeText);
    return text.isEmpty() ? text : QLatin1Char('\t') + text;
}

// What a screen reader is told: an editable text of many lines, and the caret's line.
class AccessibleRecordTextEdit : public QAccessibleWidget {
public:
    // Reports the edit as an editable text role; state() adds read-only, editable, multi-line and
    // focusable flags from the widget's current read-only setting.
    explicit AccessibleRecordTextEdit(QWidget* widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const bool readOnly = edit()->isReadOnly();
        s.readOnly = readOnly;
        s.editable = !readOnly;
        s.multiLine = true;
        s.focusable = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const records::EditedText& text = edit()->editedText();
            // Only the caret's line is given as the value, decoded from its record bytes.
            const std::string_view line = text.line(edit()->caret().line);
            return fromCp1251(line);
        }
        return QAccessibleWidget::text(t);
    }

private:
    // The factory below creates this interface only for objects whose class name is
    // RecordTextEdit, which is what makes the downcast hold.
    RecordTextEdit* edit() const { return static_cast<RecordTextEdit*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    // Returning nullptr for any other class lets Qt fall back to its other factories.
    if (className == QLatin1String("RecordTextEdit") && object && object->isWidgetType())
        return new AccessibleRecordTextEdit(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

RecordTextEdit::RecordTextEdit(QWidget* parent) : QAbstractScrollArea(parent)
{
    // A function-local static runs its initializer once per process, so the factory is installed
    // on the first construction only.
    static const bool accessible = (QAccessible::installFactory(accessibleFactory), true);
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // With both bars always shown, changing a range never changes the viewport's size, which
    // updateScrollBars and visibleLines compute from.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Sets lineHeight_ and the horizontal range before anything paints or maps a point.
    measureFont();
}

RecordTextEdit::~RecordTextEdit() = default;

// ---------------------------------------------------------------------------------
// The text

void RecordTextEdit::setRecordText(const records::RecordText& text)
{
    // Replacing the text drops caret, selection, preedit and the remembered x; contentWidth_ is
    // zeroed so the width is measured afresh rather than kept from the old text.
    text_ = records::EditedText(text);
    caret_ = anchor_ = {};
    preferredX_ = -1;
    preedit_.clear();
    contentWidth_ = 0;
    const std::size_t longest = text_.longestLine();
    // Measures only the line that is longest in bytes; paintEvent widens further if some shorter
    // line turns out wider in pixels.
    widenTo(longest, longest);
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

records::RecordText RecordTextEdit::takeRecordText() { return text_.takeRecordText(); }

void RecordTextEdit::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    // Turning the input-method attribute off keeps input methods from composing into a text that
    // refuses edits.
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
}

QString RecordTextEdit::toPlainText() const { return fromCp1251(text_.text({}, text_.end())); }

QString RecordTextEdit::selectedText() const { return fromCp1251(text_.text(anchor_, caret_)); }

QString RecordTextEdit::lineString(std::size_t line) const { return fromCp1251(text_.line(line)); }

void RecordTextEdit::setCaret(TextPosition at, bool keepAnchor)
{
    // The position is clamped first, so callers may pass columns past a line's end, as
    // verticallyMoved and positionAt can produce.
    caret_ = text_.clamp(at);
    if (!keepAnchor)
        anchor_ = caret_;
    text_.closeStep();
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    // Tells the focused input method the caret moved so it can re-query cursor rectangle and
    // surrounding text.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

void RecordTextEdit::insertPlainText(const QString& text) { replaceSelection(text, EditKind::Other); }

void RecordTextEdit::replaceSelection(const QString& text, EditKind kind)
{
    const std::string bytes = recordBytes(text);
    const TextPosition from = selectionStart();
    // Nothing to insert and nothing to remove: no edit, no undo step and no textEdited signal.
    if (!hasSelection() && bytes.empty())
        return;
    const std::size_t lines = text_.lineCount();
    // The caret lands after the inserted bytes, with the selection collapsed onto it.
    caret_ = anchor_ = text_.replace(from, selectionEnd(), bytes, kind);
    afterEdit(from.line, caret_.line, lines == text_.lineCount() && from.line == caret_.line);
}

void RecordTextEdit::removeTo(TextPosition other, EditKind kind)
{
    if (hasSelection()) {
        deleteSelection();
        return;
    }
    // Ordering the two ends lets the same call delete backwards or forwards; at the very start,
    // CharLeft returns the caret itself, so from equals to and nothing happens.
    const TextPosition from = std::min(caret_, other), to = std::max(caret_, other);
    if (from == to)
        return;
    text_.remove(from, to, kind);
    caret_ = anchor_ = from;
    afterEdit(from.line, from.line, from.line == to.line);
}

void RecordTextEdit::deleteSelection() { replaceSelection(QString(), EditKind::Other); }

void RecordTextEdit::afterEdit(std::size_t fromLine, std::size_t toLine, bool inOneLine)
{
    // Any edit forgets the column kept for vertical moves.
    preferredX_ = -1;
    widenTo(fromLine, toLine);
    updateScrollBars();
    // Taken after updateScrollBars but before ensureCaretVisible, so a scroll caused by keeping
    // the caret in sight forces a full repaint.
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    ensureCaretVisible();
    restartBlink();
    // Typing within a line paints that line again, not the page.
    if (inOneLine && scrolled == QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()))
        viewport()->update(0, lineTop(fromLine), viewport()->width(), lineHeight_);
    else
        viewport()->update();
    emit textEdited();
}

void RecordTextEdit::undo()
{
    if (readOnly_)
        return;
    // The position the undo returns becomes the caret; no undo step left means no change.
    if (const auto at = text_.undo()) {
        caret_ = anchor_ = *at;
        // Undo can add or remove lines, so the whole viewport is repainted.
        afterEdit(at->line, at->line, false);
    }
}

void RecordTextEdit::redo()
{
    if (readOnly_)
        return;
    if (const auto at = text_.redo()) {
        caret_ = anchor_ = *at;
        afterEdit(at->line, at->line, false);
    }
}

void RecordTextEdit::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void RecordTextEdit::cut()
{
    // Read-only text can still be copied, but not cut.
    if (readOnly_ || !hasSelection())
        return;
    copy();
    deleteSelection();
}

void RecordTextEdit::paste()
{
    if (!readOnly_)
        replaceSelection(QGuiApplication::clipboard()->text(), EditKind::Other);
}

void RecordTextEdit::selectAll()
{
    // The anchor goes to the start and the caret to the end, with the anchor kept.
    anchor_ = {};
    setCaret(text_.end(), true);
}

// ---------------------------------------------------------------------------------
// Where things are: lines, columns and pixels

void RecordTextEdit::measureFont()
{
    // At least one pixel, because visibleLines, positionAt and lineTop divide or multiply by this
    // height.
    lineHeight_ = std::max(1, QFontMetrics(font()).height());
    contentWidth_ = 0;
    const std::size_t longest = text_.longestLine();
    widenTo(longest, longest);
    updateScrollBars();
}

std::unique_ptr<QTextLayout> RecordTextEdit::layoutLine(std::size_t line) const
{
    // Each call builds a fresh one-line layout; the viewport is passed as the paint device whose
    // metrics the layout uses.
    auto layout = std::make_unique<QTextLayout>(lineString(line), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    // On the caret's line, uncommitted input-method text is laid out at the caret, so widths and x
    // positions include it while text_ does not.
    if (line == caret_.line && !preedit_.isEmpty())
        layout->setPreeditArea(static_cast<int>(caret_.column), preedit_);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    return layout;
}

qreal RecordTextEdit::xOfColumn(TextPosition at) const
{
    // Columns index the record's bytes and the line's QString alike, since Windows-1251 is a
    // single-byte code page.
    return layoutLine(at.line)->lineAt(0).cursorToX(static_cast<int>(at.column));
}

int RecordTextEdit::firstLine() const { return verticalScrollBar()->value(); }

// For example a 200-pixel viewport with 16-pixel lines gives (200 - 4) / 16 = 12 whole lines.
int RecordTextEdit::visibleLines() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight_); }

int RecordTextEdit::lineTop(std::size_t line) const
{
    return kMargin + (static_cast<int>(line) - firstLine()) * lineHeight_;
}

int RecordTextEdit::textLeft() const { return kMargin - horizontalScrollBar()->value(); }

TextPosition RecordTextEdit::positionAt(QPoint point) const
{
    const int row = static_cast<int>(std::floor(static_cast<double>(point.y() - kMargin) / lineHeight_));
    const long long line = std::clamp<long long>(firstLine() + static_cast<long long>(row), 0,
                                                 static_cast<long long>(text_.lineCount()) - 1);
    const auto layout = layoutLine(static_cast<std::size_t>(line));
    const int column = layout->lineAt(0).xToCursor(point.x() - textLeft());
    return text_.clamp({static_cast<std::size_t>(line), static_cast<std::size_t>(std::max(column, 0))});
}

QRect RecordTextEdit::caretRect() const
{
    // Inside a preedit the caret is drawn at the input method's own cursor, preeditCursor_
    // characters past the real caret.
    const TextPosition shown {caret_.line, caret_.column + static_cast<std::size_t>(std::max(preeditCursor_, 0))};
    const int x = textLeft() + static_cast<int>(xOfColumn(shown));
    // A three-pixel-wide rectangle centered on the caret's x, used for blink repaints and for the
    // input method's cursor rectangle.
    return QRect(x - 1, lineTop(caret_.line), 3, lineHeight_);
}

void RecordTextEdit::widenTo(std::size_t fromLine, std::size_t toLine)
{
    // The longest of the lines in bytes is measured: one layout, however many lines.
    std::size_t longest = fromLine;
    // The loop stops at the last line, so toLine may run past the text's end.
    for (std::size_t i = fromLine; i <= toLine && i < text_.lineCount(); ++i)
        if (text_.line(i).size() > text_.line(longest).size())
            longest = i;
    if (longest < text_.lineCount())
        widenTo(layoutLine(longest)->lineAt(0).naturalTextWidth());
}

void RecordTextEdit::widenTo(qreal width)
{
    // contentWidth_ only grows here; it shrinks only when setRecordText or measureFont zero it.
    if (width <= contentWidth_)
        return;
    contentWidth_ = width;
    updateScrollBars();
}

void RecordTextEdit::updateScrollBars()
{
    // Capped at INT_MAX because scroll bar ranges are ints.
    const int lines = static_cast<int>(std::min<std::size_t>(text_.lineCount(), INT_MAX));
    QScrollBar* vertical = verticalScrollBar();
    // With 100 lines and 12 visible the range is 0 to 88, so the last page ends at the last line.
    vertical->setRange(0, std::max(0, lines - visibleLines()));
    vertical->setPageStep(visibleLines());
    vertical->setSingleStep(1);
    QScrollBar* horizontal = horizontalScrollBar();
    // Content width plus both margins and one pixel for the caret: 500.2 pixels of text gives 501
    // + 8 + 1 = 510, so a 300-pixel viewport scrolls from 0 to 210.
    const int width = static_cast<int>(std::ceil(contentWidth_)) + 2 * kMargin + 1;
    horizontal->setRange(0, std::max(0, width - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    // A horizontal arrow step is two average characters, and never less than one pixel.
    horizontal->setSingleStep(std::max(1, QFontMetrics(font()).averageCharWidth() * 2));
}

void RecordTextEdit::ensureCaretVisible()
{
    QScrollBar* vertical = verticalScrollBar();
    const int line = static_cast<int>(caret_.line), shown = visibleLines();
    if (line < vertical->value())
        vertical->setValue(line);
    else if (line >= vertical->value() + shown)
        vertical->setValue(line - shown + 1);

    const qreal x = xOfColumn(caret_);
    // A caret past the longest line's measured width, for example after a preedit, still widens
    // the scroll range before it is scrolled to.
    widenTo(x);
    QScrollBar* horizontal = horizontalScrollBar();
    // Room for the caret between the margins, minus the pixel the caret rectangle reaches past its
    // x.
    const int room = viewport()->width() - 2 * kMargin - 1;
    if (x < horizontal->value())
        horizontal->setValue(static_cast<int>(std::floor(x)));
    else if (x > horizontal->value() + room)
        horizontal->setValue(static_cast<int>(std::ceil(x)) - room);
}

// ---------------------------------------------------------------------------------
// Moving the caret

TextPosition RecordTextEdit::verticallyMoved(long long lines) const
{
    // The target line is clamped to the text, but the column is not; setCaret clamps it.
    const long long last = static_cast<long long>(text_.lineCount()) - 1;
    const long long line = std::clamp<long long>(static_cast<long long>(caret_.line) + lines, 0, last);
    // preferredX_ keeps the x of the line where vertical moving began, so passing through a short
    // line does not pull the caret left on the lines after it.
    const qreal x = preferredX_ >= 0 ? preferredX_ : xOfColumn(caret_);
    const int column = layoutLine(static_cast<std::size_t>(line))->lineAt(0).xToCursor(x);
    return {static_cast<std::size_t>(line), static_cast<std::size_t>(std::max(column, 0))};
}

std::pair<std::size_t, std::size_t> RecordTextEdit::wordAt(TextPosition at) const
{
    const QString line = lineString(at.line);
    // A column past the line's end is brought back to the end.
    std::size_t from = std::min<std::size_t>(at.column, static_cast<std::size_t>(line.size()));
    if (line.isEmpty())
        return {0, 0};
    const std::size_t size = static_cast<std::size_t>(line.size());
    // At a line's end the class is taken from the character before: in "foo  bar" column 8 selects
    // "bar", 5 to 8, while column 3 starts on a space and selects the two spaces, 3 to 5.
    const int kind = wordClass(line[static_cast<qsizetype>(from < size ? from : from - 1)]);
    std::size_t to = from;
    while (from > 0 && wordClass(line[static_cast<qsizetype>(from - 1)]) == kind)
        --from;
    while (to < size && wordClass(line[static_cast<qsizetype>(to)]) == kind)
        ++to;
    return {from, to};
}

TextPosition RecordTextEdit::moved(Move move) const
{
    const std::size_t length = text_.line(caret_.line).size();
    const bool lastLine = caret_.line + 1 == text_.lineCount();
    switch (move) {
    case Move::CharLeft:
        if (caret_.column > 0)
            return {caret_.line, caret_.column - 1};
        // At column 0 the caret wraps to the previous line's end, and stays put at the text's
        // start.
        return caret_.line > 0 ? TextPosition {caret_.line - 1, text_.line(caret_.line - 1).size()} : caret_;
    case Move::CharRight:
        if (caret_.column < length)
            return {caret_.line, caret_.column + 1};
        // At a line's end the caret wraps to the next line's start, and stays put at the text's
        // end.
        return lastLine ? caret_ : TextPosition {caret_.line + 1, 0};
    case Move::LineUp:
        return verticallyMoved(-1);
    case Move::LineDown:
        return verticallyMoved(1);
    case Move::PageUp:
        return verticallyMoved(-visibleLines());
    case Move::PageDown:
        return verticallyMoved(visibleLines());
    case Move::WordLeft: {
        // Back over spaces, then over the word before them.
        if (caret_.column == 0)
            return moved(Move::CharLeft);
        // In "ab, cd" from column 6 this stops at 4, the start of "cd"; from 4 it skips the space
        // and stops at 2, before the comma, since a comma is a different class.
        const QString line = lineString(caret_.line);
        qsizetype at = static_cast<qsizetype>(caret_.column);
        while (at > 0 && wordClass(line[at - 1]) == 0)
            --at;
        const int kind = at > 0 ? wordClass(line[at - 1]) : 0;
        while (at > 0 && wordClass(line[at - 1]) == kind)
            --at;
        return {caret_.line, static_cast<std::size_t>(at)};
    }
    case Move::WordRight: {
        // Over the word, then over the spaces after it.
        if (caret_.column == length)
            return moved(Move::CharRight);
        // A word move stops where the class changes, so from column 0 of "ab, cd" it stops at 2,
        // before the comma, as only whitespace is skipped afterwards.
        const QString line = lineString(caret_.line);
        qsizetype at = static_cast<qsizetype>(caret_.column);
        const int kind = wordClass(line[at]);
        while (at < line.size() && wordClass(line[at]) == kind)
            ++at;
        while (at < line.size() && wordClass(line[at]) == 0)
            ++at;
        return {caret_.line, static_cast<std::size_t>(at)};
    }
    case Move::LineStart:
        return {caret_.line, 0};
    case Move::LineEnd:
        return {caret_.line, length};
    case Move::TextStart:
        return {};
    case Move::TextEnd:
        return text_.end();
    }
    // Reached only for a Move value outside the cases; the caret stays put.
    return caret_;
}

// ---------------------------------------------------------------------------------
// Keys

bool RecordTextEdit::edits(Command command)
{
    // Commands that change the text, which a read-only edit refuses in both event and
    // keyPressEvent.
    switch (command) {
    case Command::None:
    case Command::Move:
    case Command::Copy:
    case Command::SelectAll:
        return false;
    default:
        return true;
    }
}

RecordTextEdit::KeyAction RecordTextEdit::actionFor(const QKeyEvent* event) const
{
    static const std::pair<QKeySequence::StandardKey, Command> commands[] = {
        {QKeySequence::Undo, Command::Undo},
        {QKeySequence::Redo, Command::Redo},
        {QKeySequence::Cut, Command::Cut},
        {QKeySequence::Copy, Command::Copy},
        {QKeySequence::Paste, Command::Paste},
        {QKeySequence::SelectAll, Command::SelectAll},
        {QKeySequence::Delete, Command::DeleteForward},
        {QKeySequence::Backspace, Command::DeleteBack},
        {QKeySequence::DeleteStartOfWord, Command::DeleteWordBack},
        {QKeySequence::DeleteEndOfWord, Command::DeleteWordForward},
    };
    struct MoveKey {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    };
    static const MoveKey moves[] = {
        {QKeySequence::MoveToPreviousChar, Move::CharLeft, false},
        {QKeySequence::SelectPreviousChar, Move::CharLeft, true},
        {QKeySequence::MoveToNextChar, Move::CharRight, false},
        {QKeySequence::SelectNextChar, Move::CharRight, true},
        {QKeySequence::MoveToPreviousLine, Move::LineUp, false},
        {QKeySequence::SelectPreviousLine, Move::LineUp, true},
        {QKeySequence::MoveToNextLine, Move::LineDown, false},
        {QKeySequence::SelectNextLine, Move::LineDown, true},
        {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
        {QKeySequence::SelectPreviousPage, Move::PageUp, true},
        {QKeySequence::MoveToNextPage, Move::PageDown, false},
        {QKeySequence::SelectNextPage, Move::PageDown, true},
        {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
        {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
        {QKeySequence::MoveToNextWord, Move::WordRight, false},
        {QKeySequence::SelectNextWord, Move::WordRight, true},
        {QKeySequence::MoveToStartOfLine, Move::LineStart, false},
        {QKeySequence::SelectStartOfLine, Move::LineStart, true},
        {QKeySequence::MoveToEndOfLine, Move::LineEnd, false},
        {QKeySequence::SelectEndOfLine, Move::LineEnd, true},
        {QKeySequence::MoveToStartOfBlock, Move::LineStart, false},
        {QKeySequence::SelectStartOfBlock, Move::LineStart, true},
        {QKeySequence::MoveToEndOfBlock, Move::LineEnd, false},
        {QKeySequence::SelectEndOfBlock, Move::LineEnd, true},
        {QKeySequence::MoveToStartOfDocument, Move::TextStart, false},
        {QKeySequence::SelectStartOfDocument, Move::TextStart, true},
        {QKeySequence::MoveToEndOfDocument, Move::TextEnd, false},
        {QKeySequence::SelectEndOfDocument, Move::TextEnd, true},
    };
    // Standard edit commands are matched first, then caret moves, so a platform binding found in
    // both lists acts as the command.
    for (const auto& [key, command] : commands)
        if (event->matches(key))
            return {command};
    for (const MoveKey& m : moves)
        if (event->matches(m.key))
            return {Command::Move, m.move, m.select};

    // A keypad key counts the same as its main-keyboard twin.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Both redo keys, whichever the platform's binding is.
    if ((key == Qt::Key_Y && modifiers == Qt::ControlModifier)
        || (key == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)))
        return {Command::Redo};
    // Enter and Shift+Enter both break the line; so does Backspace with Shift delete.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (modifiers & ~Qt::ShiftModifier) == 0)
        return {Command::NewLine};
    if (key == Qt::Key_Backspace && (modifiers & ~Qt::ShiftModifier) == 0)
        return {Command::DeleteBack};

    // Text, unless Control makes it a shortcut (Control with Alt is AltGr on some systems).
    const QString text = event->text();
    // Ctrl+Alt combinations that produce text, such as AltGr characters, are still typed.
    const bool control = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
    if (text.isEmpty() || control)
        return {};
    // Any control character other than Tab makes the whole key ignored, so Escape and similar keys
    // are left to the window.
    for (const QChar c : text)
        if (!c.isPrint() && c != QLatin1Char('\t'))
            return {};
    return {Command::Type};
}

bool RecordTextEdit::event(QEvent* event)
{
    // Keys this editor uses are its own, not a shortcut's of the window; Tab is typed.
    if (event->type() == QEvent::ShortcutOverride) {
        const KeyAction action = actionFor(static_cast<QKeyEvent*>(event));
        // Accepting the override stops a window shortcut from taking the key and delivers it to
        // keyPressEvent; in read-only mode editing keys are left to the window.
        if (action.command != Command::None && !(readOnly_ && edits(action.command))) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && !readOnly_) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Intercepted before the base class, which would move focus on Tab; read-only edits let
        // Tab move focus.
        if (key->key() == Qt::Key_Tab && (key->modifiers() & ~Qt::KeypadModifier) == 0) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void RecordTextEdit::keyPressEvent(QKeyEvent* event)
{
    const KeyAction action = actionFor(event);
    // An ignored key goes on to the parent widget.
    if (action.command == Command::None || (readOnly_ && edits(action.command))) {
        event->ignore();
        return;
    }
    event->accept();
    switch (action.command) {
    case Command::None:
        break;
    case Command::Move: {
        const bool vertical = action.move == Move::LineUp || action.move == Move::LineDown
            || action.move == Move::PageUp || action.move == Move::PageDown;
        // The x is remembered at the first of a run of vertical moves and reused for the rest.
        if (vertical && preferredX_ < 0)
            preferredX_ = xOfColumn(caret_);
        TextPosition to = moved(action.move);
        // Left and Right without Shift leave a selection at its edge.
        if (!action.select && hasSelection() && action.move == Move::CharLeft)
            to = selectionStart();
        if (!action.select && hasSelection() && action.move == Move::CharRight)
            to = selectionEnd();
        if (action.move == Move::PageUp || action.move == Move::PageDown) {
            // The page scrolls with the caret, which keeps its place in sight.
            const int lines = static_cast<int>(to.line) - static_cast<int>(caret_.line);
            // Scrolls the page by the lines the caret moved, so setCaret's ensureCaretVisible
            // finds the caret already in sight and the caret keeps its screen row.
            verticalScrollBar()->setValue(verticalScrollBar()->value() + lines);
        }
        const qreal keptX = preferredX_;
        setCaret(to, action.select);
        // Vertical moves keep the remembered x; all other moves clear it.
        preferredX_ = vertical ? keptX : -1;
        return;
    }
    case Command::Type:
        replaceSelection(event->text(), EditKind::Typing);
        break;
    case Command::NewLine:
        replaceSelection(QStringLiteral("\n"), EditKind::Other);
        break;
    case Command::DeleteBack:
        // Backspace and Delete are Deleting edits, while word deletions count as Other.
        removeTo(moved(Move::CharLeft), EditKind::Deleting);
        break;
    case Command::DeleteForward:
        removeTo(moved(Move::CharRight), EditKind::Deleting);
        break;
    case Command::DeleteWordBack:
        removeTo(moved(Move::WordLeft), EditKind::Other);
        break;
    case Command::DeleteWordForward:
        removeTo(moved(Move::WordRight), EditKind::Other);
        break;
    case Command::Undo:
        undo();
        break;
    case Command::Redo:
        redo();
        break;
    case Command::Cut:
        cut();
        break;
    case Command::Copy:
        copy();
        break;
    case Command::Paste:
        paste();
        break;
    case Command::SelectAll:
        selectAll();
        break;
    }
}

// ---------------------------------------------------------------------------------
// Input methods

void RecordTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (readOnly_) {
        event->ignore();
        return;
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // The replacement range is given relative to the caret in its line and becomes the
        // selection that replaceSelection removes: caret column 5, start -2 and length 2 replace
        // columns 3 to 5.
        if (event->replacementLength() > 0) {
            // Characters around the caret, in its line, that the committed text replaces.
            const long long start = static_cast<long long>(caret_.column) + event->replacementStart();
            // A start before the line's beginning is cut off at column 0.
            const std::size_t from = static_cast<std::size_t>(std::max(0LL, start));
            anchor_ = text_.clamp({caret_.line, from});
            caret_ = text_.clamp({caret_.line, from + static_cast<std::size_t>(event->replacementLength())});
        }
        replaceSelection(event->commitString(), EditKind::Typing);
    }
    // Preedit text is only shown, never stored in text_; a later event commits or clears it.
    preedit_ = event->preeditString();
    preeditCursor_ = 0;
    for (const QInputMethodEvent::Attribute& a : event->attributes())
        if (a.type == QInputMethodEvent::Cursor)
            preeditCursor_ = a.start;
    viewport()->update();
    event->accept();
}

QVariant RecordTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return !readOnly_;
    case Qt::ImCursorRectangle:
        // caretRect is in viewport coordinates, so it is shifted by the viewport's place in the
        // widget.
        return caretRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return static_cast<int>(caret_.column);
    case Qt::ImAnchorPosition:
        // The input method sees only the caret's line as surrounding text, so an anchor on another
        // line is reported at the caret.
        return static_cast<int>(anchor_.line == caret_.line ? anchor_.column : caret_.column);
    case Qt::ImSurroundingText:
        return lineString(caret_.line);
    case Qt::ImCurrentSelection:
        return anchor_.line == caret_.line ? selectedText() : QString();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---------------------------------------------------------------------------------
// The mouse and the menu

void RecordTextEdit::mousePressEvent(QMouseEvent* event)
{
    const TextPosition at = positionAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        preferredX_ = -1;
        // Shift-click extends the selection from the current anchor; a plain click clears it.
        setCaret(at, event->modifiers() & Qt::ShiftModifier);
        dragging_ = true;
    } else if (event->button() == Qt::MiddleButton && !readOnly_ && QGuiApplication::clipboard()->supportsSelection()) {
        setCaret(at);
        // Pastes the system's selection at the clicked point, as a single Other edit.
        replaceSelection(QGuiApplication::clipboard()->text(QClipboard::Selection), EditKind::Other);
    }
}

void RecordTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging keeps the anchor where the press put it and moves only the caret.
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        setCaret(positionAt(event->position().toPoint()), true);
}

void RecordTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    // On release the selection made by the drag is offered to the system's selection clipboard.
    offerSelection();
}

void RecordTextEdit::offerSelection()
{
    if (hasSelection() && QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

void RecordTextEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const TextPosition at = positionAt(event->position().toPoint());
    // Double-click selects the run of same-class characters under the pointer: word, punctuation
    // or whitespace.
    const auto [from, to] = wordAt(at);
    anchor_ = {at.line, from};
    setCaret({at.line, to}, true);
    dragging_ = false;
    offerSelection();
}

QMenu* RecordTextEdit::createStandardContextMenu()
{
    auto* menu = new QMenu(this);
    const auto add = [&](const char* name, const char* text, QKeySequence::StandardKey key, bool enabled,
                         void (RecordTextEdit::*slot)()) {
        // Translated in the QWidgetTextControl context, so Qt's own translations for its text edit
        // menus apply to these strings.
        QAction* action = menu->addAction(QCoreApplication::translate("QWidgetTextControl", text) + shortcutText(key),
                                          this, slot);
        action->setEnabled(enabled);
        action->setObjectName(QLatin1String(name));
    };
    const bool selection = hasSelection();
    if (!readOnly_) {
        add("edit-undo", "&Undo", QKeySequence::Undo, text_.canUndo(), &RecordTextEdit::undo);
        add("edit-redo", "&Redo", QKeySequence::Redo, text_.canRedo(), &RecordTextEdit::redo);
        menu->addSeparator();
        add("edit-cut", "Cu&t", QKeySequence::Cut, selection, &RecordTextEdit::cut);
    }
    add("edit-copy", "&Copy", QKeySequence::Copy, selection, &RecordTextEdit::copy);
    if (!readOnly_) {
        const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
        add("edit-paste", "&Paste", QKeySequence::Paste, clipboard && clipboard->hasText(), &RecordTextEdit::paste);
        add("edit-delete", "Delete", QKeySequence::UnknownKey, selection, &RecordTextEdit::deleteSelection);
    }
    menu->addSeparator();
    add("select-all", "Select All", QKeySequence::SelectAll, text_.end() != TextPosition {},
        &RecordTextEdit::selectAll);
    return menu;
}

void RecordTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    // The menu deletes itself once closed, since popup returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------------
// Painting

void RecordTextEdit::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const QRect area = event->rect();
    const TextPosition from = selectionStart(), to = selectionEnd();
    // Read-only or unfocused edits draw no caret, and caretOn_ switches it off between blinks.
    const bool caretShown = !readOnly_ && hasFocus() && caretOn_;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    qreal widest = 0;
    for (std::size_t line = static_cast<std::size_t>(firstLine()); line < text_.lineCount(); ++line) {
        const int top = lineTop(line);
        // Lines are walked from the first shown one and skipped or stopped by the damaged
        // rectangle, so a one-line update lays out one line.
        if (top > area.bottom())
            break;
        if (top + lineHeight_ <= area.top())
            continue;
        const auto layout = layoutLine(line);
        const QPointF origin(textLeft(), top);
        QList<QTextLayout::FormatRange> selections;
        if (hasSelection() && line >= from.line && line <= to.line) {
            const std::size_t start = line == from.line ? from.column : 0;
            const std::size_t end = line == to.line ? to.column : text_.line(line).size();
            // The highlight runs from the selection start on the first line, to the selection end
            // on the last, and across whole lines between.
            selections.append({static_cast<int>(start), static_cast<int>(end - start), selected});
        }
        layout->draw(&painter, origin, selections);
        const qreal width = layout->lineAt(0).naturalTextWidth();
        widest = std::max(widest, width);
        // A selected line break shows as a space's width after the line.
        if (hasSelection() && line >= from.line && line < to.line)
            painter.fillRect(QRectF(origin.x() + width, top, QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')),
                                    lineHeight_),
                             selected.background());
        if (caretShown && line == caret_.line)
            layout->drawCursor(&painter, origin, static_cast<int>(caret_.column) + preeditCursor_, 1);
    }
    // A line wider than the scroll bar knew of (its characters wider than the longest line's).
    widenTo(widest);
}

void RecordTextEdit::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // visibleLines and page steps depend on the viewport's size.
    updateScrollBars();
}

// Every position is derived from the scroll bar values at paint time, so a scroll repaints the
// whole viewport rather than moving pixels.
void RecordTextEdit::scrollContentsBy(int, int) { viewport()->update(); }

void RecordTextEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void RecordTextEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Stopping the timer leaves caretOn_ as it was; paintEvent hides the caret because focus is
    // gone.
    blink_.stop();
    viewport()->update();
}

void RecordTextEdit::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes line height and widths, so every measure is redone.
        measureFont();
        viewport()->update();
    }
}

void RecordTextEdit::restartBlink()
{
    // Any caret change shows the caret at once and starts the timer over, so the caret never
    // blinks off while being moved.
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
    viewport()->update(caretRect());
}

void RecordTextEdit::timerEvent(QTimerEvent* event)
{
    // Timers other than the blink one go on to the base class.
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretOn_ = !caretOn_;
    viewport()->update(caretRect());
}
