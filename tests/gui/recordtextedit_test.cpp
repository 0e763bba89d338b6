// The editor page's memo as the operator uses it: keys, the mouse, the clipboard and
// undo, over record text in Windows-1251, and what it hands back.
#include "RecordTextEdit.h"

#include "Cp1251.h"
#include "FormFixture.h" // typeText
#include "RecordText.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <functional>

using records::RecordText;
using records::TextPosition;

namespace {

// Turns a UTF-8 literal into the Windows-1251 bytes a RecordText is made of, so cases and expected
// texts can be written in readable Cyrillic.
std::string cp(const char* utf8) { return cp1251::fromUtf8(utf8); }

// One editor per test: a monospaced 13-pixel font so every character is as wide as 'x' (which
// pointOf relies on), a fixed size, and focus so QTest key clicks reach it.
struct Editor {
    explicit Editor(const std::string& bytes)
    {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(13);
        edit.setFont(font);
        edit.resize(400, 200);
        edit.setRecordText(RecordText::fromBytes(bytes));
        edit.show();
        edit.activateWindow();
        edit.setFocus();
    }
    // Takes the record text out and gives it back as UTF-8, so stored CRLF breaks and '?'
    // replacements are compared against plain literals; the key cases expect isTyped to be false
    // afterwards.
    std::string taken() { return cp1251::toUtf8(edit.takeRecordText().toBytes()); }
    // The middle of the character at `at`, in the viewport.
    QPoint pointOf(TextPosition at)
    {
        // Column times the width of 'x' plus 2 lands inside the cell, and line times height plus
        // half lands mid-row, after 4 pixels before the first column and line; for {1, 2} that is
        // x = 4 + 2·advance + 2, y = 4 + height + height/2.
        const QFontMetrics metrics(edit.font());
        return {4 + metrics.horizontalAdvance(QLatin1Char('x')) * static_cast<int>(at.column) + 2,
                4 + metrics.height() * static_cast<int>(at.line) + metrics.height() / 2};
    }
    RecordTextEdit edit;
};

} // namespace

TEST(RecordTextEdit, KeysEditTheRecordText)
{
    using Keys = std::function<void(RecordTextEdit&)>;
    // Each helper returns a step to run later on the case's own editor, so a case lists its keys
    // as data.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [=](RecordTextEdit& e) { QTest::keyClick(&e, k, m); };
    };
    const auto type = [](const char* utf8) { return [=](RecordTextEdit& e) { typeText(&e, QString::fromUtf8(utf8)); }; };
    // A preedit "ш" is sent first and then only a commit string; the expected texts hold no "ш",
    // so the commit must replace the composing text rather than add to it.
    const auto commit = [](const char* utf8) {
        return [=](RecordTextEdit& e) {
            QInputMethodEvent composing(QStringLiteral("ш"), {});
            QApplication::sendEvent(&e, &composing);
            QInputMethodEvent event;
            event.setCommitString(QString::fromUtf8(utf8));
            QApplication::sendEvent(&e, &event);
        };
    };
    struct Case {
        const char* name;
        TextPosition caret;
        std::vector<Keys> keys;
        const char* text;
    };
    const Case cases[] = {
        {"Cyrillic, and '?' for what Windows-1251 lacks", {0, 5}, {type("Яё€☺")}, "К-1;АЯё€?\r\nК-2;Б\r\n"},
        {"an input method's text", {0, 0}, {commit("Щ☺"), commit("ю")}, "Щ?юК-1;А\r\nК-2;Б\r\n"},
        {"Enter and Shift+Enter break the line", {0, 3}, {key(Qt::Key_Return), type("x"), key(Qt::Key_Return, Qt::ShiftModifier)},
         "К-1\r\nx\r\n;А\r\nК-2;Б\r\n"},
        {"Enter on the final empty line", {2, 0}, {key(Qt::Key_Enter, Qt::KeypadModifier)}, "К-1;А\r\nК-2;Б\r\n\r\n"},
        {"typing on the final empty line makes a last line without a break", {2, 0}, {type("К-3")},
         "К-1;А\r\nК-2;Б\r\nК-3"},
        {"Backspace at a line's start joins it to the line before", {1, 0}, {key(Qt::Key_Backspace)}, "К-1;АК-2;Б\r\n"},
        {"Delete at a line's end joins the next line", {0, 5}, {key(Qt::Key_Delete)}, "К-1;АК-2;Б\r\n"},
        {"Backspace at the end removes the final break", {2, 0}, {key(Qt::Key_Backspace)}, "К-1;А\r\nК-2;Б"},
        {"Home, End, Ctrl+Home and Ctrl+End", {1, 2},
         {key(Qt::Key_Home), type("a"), key(Qt::Key_End), type("b"), key(Qt::Key_Home, Qt::ControlModifier), type("c"),
          key(Qt::Key_End, Qt::ControlModifier), type("d")},
         "cК-1;А\r\naК-2;Бb\r\nd"},
        {"Up and Down keep the column, Left and Right cross line ends", {1, 2},
         {key(Qt::Key_Up), type("u"), key(Qt::Key_Down), key(Qt::Key_Down), type("v"), key(Qt::Key_Left),
          key(Qt::Key_Left), type("w"), key(Qt::Key_Right), key(Qt::Key_Right), type("z")},
         "К-u1;А\r\nК-2;Бw\r\nvz"},
        {"Ctrl+Left and Ctrl+Right go word by word", {0, 0},
         {key(Qt::Key_Right, Qt::ControlModifier), type("|"), key(Qt::Key_Right, Qt::ControlModifier),
          key(Qt::Key_Right, Qt::ControlModifier), type("|"), key(Qt::Key_Left, Qt::ControlModifier),
          key(Qt::Key_Left, Qt::ControlModifier), type("^")},
         "К|-^1|;А\r\nК-2;Б\r\n"},
        {"Ctrl+Backspace deletes the word before", {0, 3}, {key(Qt::Key_Backspace, Qt::ControlModifier)},
         "К-;А\r\nК-2;Б\r\n"},
        {"a selection typed over, after Shift+Right across a line end", {0, 4},
         {key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier),
          key(Qt::Key_Right, Qt::ShiftModifier), type("Ж")},
         "К-1;Ж-2;Б\r\n"},
        {"Tab is typed", {0, 0}, {key(Qt::Key_Tab)}, "\tК-1;А\r\nК-2;Б\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh editor per case keeps one case's edits and undo steps out of the next.
        Editor e(cp("К-1;А\r\nК-2;Б\r\n"));
        // Attached before the caret is set, so any textEdited emitted by the keys is counted.
        QSignalSpy edited(&e.edit, &RecordTextEdit::textEdited);
        e.edit.setCaret(c.caret);
        for (const Keys& keys : c.keys)
            keys(e.edit);
        EXPECT_TRUE(e.edit.isTyped());
        EXPECT_GE(edited.count(), 1);
        EXPECT_EQ(e.taken(), c.text);
        EXPECT_FALSE(e.edit.isTyped());
    }
}

TEST(RecordTextEdit, CutPasteAndUndoKeepLineBreaks)
{
    Editor e(cp("К-1;А\r\nК-2;Б\r\nК-3;В"));
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Lines 1 and 2 selected from the keyboard and cut: the clipboard has them with LF.
    e.edit.setCaret({1, 0});
    // From {1,0} the first Down reaches the last line and the second cannot go lower, so End is
    // what carries the selection to the end of "К-3;В".
    QTest::keyClick(&e.edit, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&e.edit, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&e.edit, Qt::Key_End, Qt::ShiftModifier);
    // The selection and clipboard show line breaks as LF, while taken() gives them back as CRLF.
    EXPECT_EQ(e.edit.selectedText(), QString::fromUtf8("К-2;Б\nК-3;В"));
    QTest::keyClick(&e.edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("К-2;Б\nК-3;В"));
    EXPECT_EQ(e.edit.toPlainText(), QString::fromUtf8("К-1;А\n"));

    // Pasted back at the start; then a text with every kind of line break.
    QTest::keyClick(&e.edit, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&e.edit, Qt::Key_V, Qt::ControlModifier);
    // CRLF, CR, LF, U+2028 and U+2029 each become exactly one line break when pasted, as the next
    // expectation shows.
    clipboard->setText(QString::fromUtf8("a\r\nb\rc\nd") + QChar(QChar::LineSeparator) + "e"
                       + QChar(QChar::ParagraphSeparator) + "f");
    QTest::keyClick(&e.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.edit.toPlainText(), QString::fromUtf8("К-2;Б\nК-3;Вa\nb\nc\nd\ne\nfК-1;А\n"));

    // Undo takes back one paste a step; both redo keys put it back.
    QTest::keyClick(&e.edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.edit.toPlainText(), QString::fromUtf8("К-2;Б\nК-3;ВК-1;А\n"));
    QTest::keyClick(&e.edit, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&e.edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.edit.toPlainText(), QString::fromUtf8("К-1;А\nК-2;Б\nК-3;В"));
    EXPECT_FALSE(e.edit.isTyped());
    // Ctrl+Y and Ctrl+Shift+Z each redo one step: first the cut, then the first paste.
    QTest::keyClick(&e.edit, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(&e.edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.edit.toPlainText(), QString::fromUtf8("К-2;Б\nК-3;ВК-1;А\n"));

    // A run of typing is one step.
    typeText(&e.edit, QStringLiteral("xyz"));
    QTest::keyClick(&e.edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.taken(), "К-2;Б\r\nК-3;ВК-1;А\r\n");
}

TEST(RecordTextEdit, TheMouseSetsTheCaretAndSelects)
{
    Editor e(cp("К-1;ИВАН ПЕТРОВ\r\nК-2;Б\r\n"));
    QWidget* viewport = e.edit.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, e.pointOf({1, 2}));
    EXPECT_EQ(e.edit.caret(), TextPosition({1, 2}));

    // A drag from line 0 to line 1.
    QTest::mousePress(viewport, Qt::LeftButton, {}, e.pointOf({0, 4}));
    // The move carries the left button among its held buttons, so the editor takes it as a drag
    // from {0, 4} to {1, 1}.
    QMouseEvent move(QEvent::MouseMove, e.pointOf({1, 1}), viewport->mapToGlobal(e.pointOf({1, 1})), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, e.pointOf({1, 1}));
    EXPECT_EQ(e.edit.selectedText(), QString::fromUtf8("ИВАН ПЕТРОВ\nК"));

    // A double click selects a word; Shift+click stretches the selection.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, e.pointOf({0, 10}));
    EXPECT_EQ(e.edit.selectedText(), QString::fromUtf8("ПЕТРОВ"));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, e.pointOf({0, 4}));
    EXPECT_EQ(e.edit.selectedText(), QString::fromUtf8("ИВАН "));

    QTest::keyClick(&e.edit, Qt::Key_A, Qt::ControlModifier);
    // Select-all includes the final break, which shows as a trailing LF.
    EXPECT_EQ(e.edit.selectedText(), QString::fromUtf8("К-1;ИВАН ПЕТРОВ\nК-2;Б\n"));
}

TEST(RecordTextEdit, ReadOnlyShowsAndCopiesButTakesNoEdits)
{
    Editor e(cp("К-1;А\r\n"));
    e.edit.setReadOnly(true);
    // Typing, Enter, Delete and paste all leave the text untouched while read-only.
    typeText(&e.edit, QStringLiteral("x"));
    QTest::keyClick(&e.edit, Qt::Key_Return);
    QTest::keyClick(&e.edit, Qt::Key_Delete);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(&e.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(e.edit.isTyped());

    QTest::keyClick(&e.edit, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(&e.edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("К-1;А"));

    e.edit.setAccessibleName(QStringLiteral("Редактор"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&e.edit);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Редактор"));
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromUtf8("К-1;А"));

    // The caller owns the returned menu; read-only leaves only copy and select-all, matched by
    // action object names, with separators skipped.
    std::unique_ptr<QMenu> menu(e.edit.createStandardContextMenu());
    QStringList names;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            names << action->objectName();
    EXPECT_EQ(names, (QStringList {"edit-copy", "select-all"}));

    e.edit.setReadOnly(false);
    menu.reset(e.edit.createStandardContextMenu());
    names.clear();
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            names << action->objectName() + (action->isEnabled() ? "" : " (off)");
    // Undo and redo are off because nothing has been edited since the text was set.
    EXPECT_EQ(names, (QStringList {"edit-undo (off)", "edit-redo (off)", "edit-cut", "edit-copy", "edit-paste",
                                   "edit-delete", "select-all"}));
    EXPECT_TRUE(menu->actions().front()->text().startsWith("&Undo"));
    // The Shift+End selection from the read-only part is still in force, so cutting it leaves just
    // the line break.
    menu->findChild<QAction*>("edit-cut")->trigger();
    EXPECT_EQ(e.taken(), "\r\n");
}

TEST(RecordTextEdit, TheWindowsShortcutsLeaveItsKeysAlone)
{
    QWidget window;
    int fired = 0;
    // Window-wide shortcuts on the same keys the editor handles; none may fire while the editor
    // has focus.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_A),
                                   QKeySequence(Qt::Key_Delete)})
        QObject::connect(new QShortcut(key, &window), &QShortcut::activated, [&] { ++fired; });
    auto* edit = new RecordTextEdit(&window);
    edit->setRecordText(RecordText::fromBytes("ab"));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    edit->setCaret({0, 1});
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(edit->selectedText(), "a\n");
}

TEST(RecordTextEdit, UntouchedTextGoesBackAsItsOwnBytesAndTheCaretStaysInSight)
{
    // A thousand broken lines and a last line of 300 letters without a break, long enough to need
    // both scroll bars.
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    bytes += std::string(300, 'w');
    const RecordText text = RecordText::fromBytes(bytes);
    // Set after construction so the same RecordText is at hand to compare shared bytes with.
    Editor e("");
    e.edit.setRecordText(text);
    // Text taken without any edit shares its byte buffer with the text that was set.
    EXPECT_EQ(e.edit.takeRecordText().sharedBytes(), text.sharedBytes());

    QTest::keyClick(&e.edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(e.edit.verticalScrollBar()->value(), e.edit.verticalScrollBar()->maximum());
    EXPECT_GT(e.edit.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(e.edit.horizontalScrollBar()->value(), e.edit.horizontalScrollBar()->maximum());
    QTest::keyClick(&e.edit, Qt::Key_PageUp);
    // PageUp moves the caret up by one page of lines, the vertical scroll bar's page step.
    EXPECT_EQ(e.edit.caret().line, 1000u - static_cast<unsigned>(e.edit.verticalScrollBar()->pageStep()));
    QTest::keyClick(&e.edit, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(e.edit.verticalScrollBar()->value(), 0);
    EXPECT_EQ(e.edit.horizontalScrollBar()->value(), 0);
}
