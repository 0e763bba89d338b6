/*
 * Tests EditedText, a line-based editor over a RecordText. It covers replacing between two
 * positions, reading the text between them, undo and redo with typing merged into steps, whether
 * the text differs from what was last taken back, and taking it back as a RecordText. Lines are
 * held without their breaks: CR LF, a lone CR or a lone LF in inserted text each split a line, and
 * the bytes taken back use CR LF. A text ending in a break has a final empty line, which adds no
 * record until something is typed on it.
 */
#include "EditedText.h"
#include "RecordText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using records::EditedText;
using records::EditKind;
using records::RecordText;
using records::TextPosition;

namespace {

using Lines = std::vector<std::string>;

// Reads the lines through lineCount and line, so each comes without its break. A text ending in a
// break yields a trailing empty string.
Lines linesOf(const EditedText& t)
{
    Lines lines;
    for (std::size_t i = 0; i < t.lineCount(); ++i)
        lines.emplace_back(t.line(i));
    return lines;
}

// takeRecordText marks the current state as the one taken back, so the editor is passed by
// non-const reference.
std::string taken(EditedText& t) { return t.takeRecordText().toBytes(); }

} // namespace

TEST(EditedText, EditsAcrossLinesAndTheFinalLineBreak)
{
    // One replace call: the text between from and to, given in either order, becomes text.
    struct Edit {
        TextPosition from, to;
        std::string text;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Edit> edits;
        Lines lines;
        std::string saved;
        // The number of records the taken text counts. A final empty line adds none, so
        // "ab\r\ncd\r\n" counts 2.
        std::size_t records;
        TextPosition end; // where the last edit's text ends
    };
    // The last case runs in steps. "K-1;A\r\nK-2;B\r\n" gives {"K-1;A","K-2;B",""}. Enter at {1,0}
    // gives {"K-1;A","","K-2;B",""}. Typing "new" there gives {"K-1;A","new","K-2;B",""}. Removing
    // {0,5} to {2,0} leaves {"K-1;AK-2;B",""}, with end {0,5}.
    const Case cases[] = {
        {"typing inside a line", "ab\r\ncd\r\n", {{{1, 1}, {1, 1}, "XY"}}, {"ab", "cXYd", ""}, "ab\r\ncXYd\r\n", 2, {1, 3}},
        {"Enter at a line's start", "ab\r\ncd", {{{1, 0}, {1, 0}, "\n"}}, {"ab", "", "cd"}, "ab\r\n\r\ncd", 3, {2, 0}},
        {"Enter inside a line", "ab\r\ncd", {{{0, 1}, {0, 1}, "\n"}}, {"a", "b", "cd"}, "a\r\nb\r\ncd", 3, {1, 0}},
        {"Enter at a line's end", "ab\r\ncd", {{{0, 2}, {0, 2}, "\n"}}, {"ab", "", "cd"}, "ab\r\n\r\ncd", 3, {1, 0}},
        {"Enter at the end of a text that ends with a break", "ab\r\n", {{{1, 0}, {1, 0}, "\n"}},
         {"ab", "", ""}, "ab\r\n\r\n", 2, {2, 0}},
        {"typing on the final empty line makes it a record", "ab\r\n", {{{1, 0}, {1, 0}, "c"}}, {"ab", "c"},
         "ab\r\nc", 2, {1, 1}},
        {"removing the final break", "ab\r\ncd\r\n", {{{1, 2}, {2, 0}, ""}}, {"ab", "cd"}, "ab\r\ncd", 2, {1, 2}},
        {"removing across three lines joins the ends", "abc\r\ndef\r\nghi", {{{0, 1}, {2, 2}, ""}}, {"ai"},
         "ai", 1, {0, 1}},
        {"positions in either order", "abc\r\ndef", {{{1, 1}, {0, 2}, "-"}}, {"ab-ef"}, "ab-ef", 1, {0, 3}},
        {"replacing across lines by lines", "abc\r\ndef", {{{0, 1}, {1, 2}, "1\n2\n3"}}, {"a1", "2", "3f"},
         "a1\r\n2\r\n3f", 3, {2, 1}},
        {"CR LF, lone CR and lone LF each break the line", "", {{{0, 0}, {0, 0}, "a\r\nb\rc\nd\r"}},
         {"a", "b", "c", "d", ""}, "a\r\nb\r\nc\r\nd\r\n", 4, {4, 0}},
        {"LF CR is two breaks", "", {{{0, 0}, {0, 0}, "a\n\rb"}}, {"a", "", "b"}, "a\r\n\r\nb", 3, {2, 1}},
        {"positions past the text are its end", "ab\r\ncd", {{{7, 9}, {9, 1}, "!"}}, {"ab", "cd!"}, "ab\r\ncd!", 2,
         {1, 3}},
        {"a column past its line is the line's end", "ab\r\ncd", {{{0, 9}, {0, 9}, "!"}}, {"ab!", "cd"}, "ab!\r\ncd",
         2, {0, 3}},
        {"everything removed", "ab\r\ncd\r\n", {{{0, 0}, {9, 0}, ""}}, {""}, "", 0, {0, 0}},
        {"only a break left", "ab\r\n", {{{0, 0}, {0, 2}, ""}}, {"", ""}, "\r\n", 1, {0, 0}},
        {"edits one after another", "K-1;A\r\nK-2;B\r\n",
         {{{1, 0}, {1, 0}, "\n"}, {{1, 0}, {1, 0}, "new"}, {{0, 5}, {2, 0}, ""}},
         {"K-1;AK-2;B", ""}, "K-1;AK-2;B\r\n", 1, {0, 5}},
    };
    // Each case checks the lines, the position the last replace returns, and end(). It then checks
    // that the bytes taken back match in content and record count, and that they equal a text read
    // afresh from those bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditedText t(RecordText::fromBytes(c.bytes));
        TextPosition end;
        for (const Edit& e : c.edits)
            end = t.replace(e.from, e.to, e.text);
        EXPECT_EQ(linesOf(t), c.lines);
        EXPECT_EQ(end, c.end);
        // end() is the last line at its full length. For example, {"ab","cd!"} gives {1, 3}.
        EXPECT_EQ(t.end(), TextPosition({c.lines.size() - 1, c.lines.back().size()}));
        const RecordText back = t.takeRecordText();
        EXPECT_EQ(back.toBytes(), c.saved);
        EXPECT_EQ(back.count(), c.records);
        EXPECT_EQ(back, RecordText::fromBytes(c.saved));
        EXPECT_EQ(linesOf(t), c.lines); // the same lines, read from what was taken
    }
}

// The text between two positions joins lines with a bare LF, whatever breaks the bytes held. The
// two positions may come in either order.
TEST(EditedText, TextBetweenPositions)
{
    const EditedText t(RecordText::fromBytes("abc\r\n\r\ndef\r\n"));
    EXPECT_EQ(linesOf(t), (Lines {"abc", "", "def", ""}));
    EXPECT_EQ(t.text({0, 1}, {0, 2}), "b");
    EXPECT_EQ(t.text({0, 1}, {2, 2}), "bc\n\nde");
    EXPECT_EQ(t.text({2, 2}, {0, 1}), "bc\n\nde");
    EXPECT_EQ(t.text({0, 0}, t.end()), "abc\n\ndef\n");
    // {0,3} to {1,0} spans only the break after "abc", which comes out as one LF.
    EXPECT_EQ(t.text({0, 3}, {1, 0}), "\n");
    EXPECT_EQ(t.longestLine(), 0u);
}

TEST(EditedText, UndoTakesBackTypingRunsAsOneStep)
{
    // Each action edits at the position it names; `undone` is the text after each undo,
    // until there is nothing left to undo.
    using Action = std::function<void(EditedText&)>;
    // Inserts as Typing, which can join the typing just before it into one undo step.
    const auto type = [](std::size_t line, std::size_t column, std::string text) {
        return Action([=](EditedText& t) { t.insert({line, column}, text, EditKind::Typing); });
    };
    // Removes the character before the caret as Deleting. At a line's start it removes the break
    // that ends the line above.
    const auto backspace = [](std::size_t line, std::size_t column) {
        return Action([=](EditedText& t) {
            const TextPosition at {line, column};
            const TextPosition before = column > 0 ? TextPosition {line, column - 1}
                                                   : TextPosition {line - 1, t.line(line - 1).size()};
            t.remove(before, at, EditKind::Deleting);
        });
    };
    // Removes the character after the caret. At a line's end it removes the break to the next
    // line.
    const auto del = [](std::size_t line, std::size_t column) {
        return Action([=](EditedText& t) {
            const TextPosition at {line, column};
            const TextPosition after = column < t.line(line).size() ? TextPosition {line, column + 1}
                                                                     : TextPosition {line + 1, 0};
            t.remove(at, after, EditKind::Deleting);
        });
    };
    // Inserts with the default kind, which these cases show makes a step of its own.
    const auto paste = [](std::size_t line, std::size_t column, std::string text) {
        return Action([=](EditedText& t) { t.insert({line, column}, text); });
    };
    // Stands for a caret moved between keystrokes: the next typing cannot join the step before it.
    const Action moved = [](EditedText& t) { t.closeStep(); };
    struct Case {
        const char* name;
        std::vector<Action> actions;
        std::string text;
        std::vector<std::string> undone;
    };
    // Typing joins a step only right after the previous insert, with nothing in between. A switch
    // from typing to deleting, a paste, or typing that replaces a selection starts a new step.
    // Backspaces run together even across a line break: "ab\r\ncd" loses 'c', the break and 'b' to
    // give "ad" in one step.
    const Case cases[] = {
        {"a run of typing", {type(0, 2, "x"), type(0, 3, "y"), type(0, 4, "z")}, "abxyz\r\ncd", {"ab\r\ncd"}},
        {"typing elsewhere starts a step", {type(0, 2, "x"), type(1, 0, "y")}, "abx\r\nycd", {"abx\r\ncd", "ab\r\ncd"}},
        {"a moved caret starts a step", {type(0, 2, "x"), moved, type(0, 3, "y")}, "abxy\r\ncd", {"abx\r\ncd", "ab\r\ncd"}},
        {"backspaces across a line break", {backspace(1, 1), backspace(1, 0), backspace(0, 2)}, "ad",
         {"ab\r\ncd"}},
        {"deleting forward", {del(0, 1), del(0, 1), del(0, 1)}, "ad", {"ab\r\ncd"}},
        {"typing then deleting", {type(0, 2, "x"), backspace(0, 3)}, "ab\r\ncd", {"abx\r\ncd", "ab\r\ncd"}},
        {"pastes are steps of their own", {paste(0, 0, "1"), paste(0, 1, "2")}, "12ab\r\ncd", {"1ab\r\ncd", "ab\r\ncd"}},
        {"typing over a selection starts a step",
         {type(0, 2, "x"), Action([](EditedText& t) { t.replace({0, 0}, {0, 1}, "y", EditKind::Typing); })},
         "ybx\r\ncd", {"abx\r\ncd", "ab\r\ncd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditedText t(RecordText::fromBytes("ab\r\ncd"));
        for (const Action& action : c.actions)
            action(t);
        const std::string text = t.text({0, 0}, t.end());
        // The editor reads back with LF breaks. Passing the text through RecordText turns them
        // into CR LF bytes to compare with the expected text.
        EXPECT_EQ(RecordText::fromBytes(text).toBytes(), c.text);
        std::vector<std::string> undone;
        while (t.undo())
            undone.push_back(RecordText::fromBytes(t.text({0, 0}, t.end())).toBytes());
        EXPECT_EQ(undone, c.undone);
        // Once every step is undone, the text equals the one loaded and counts as unmodified.
        // Redoing them all must give back the edited text exactly.
        EXPECT_FALSE(t.isModified());
        while (t.redo()) {
        }
        EXPECT_EQ(t.text({0, 0}, t.end()), text);
    }
}

// Replacing {0,1}..{1,1} with "X\nY" turns "abc","def" into "aX","Yef". Undo puts "bc\nd" back and
// answers {1,1}, the end of what it put back. Redo answers the end of "X\nY", which is also {1,1}.
TEST(EditedText, UndoAndRedoAnswerWhereTheCaretGoes)
{
    EditedText t(RecordText::fromBytes("abc\r\ndef"));
    t.replace({0, 1}, {1, 1}, "X\nY", EditKind::Other);
    EXPECT_EQ(t.undo(), TextPosition({1, 1})); // after the text put back
    EXPECT_EQ(t.redo(), TextPosition({1, 1}));
    EXPECT_EQ(t.text({0, 0}, t.end()), "aX\nYef");
    EXPECT_EQ(t.redo(), std::nullopt);
    t.undo();
    t.insert({0, 0}, "new"); // the step undone can no longer be redone
    EXPECT_FALSE(t.canRedo());
    EXPECT_EQ(t.text({0, 0}, t.end()), "newabc\ndef");
}

// Without a change, takeRecordText hands back the very bytes it was given, shared rather than
// rebuilt. Typing that was undone counts as no change either.
TEST(EditedText, UntouchedTextIsTakenBackAsTheSameBytes)
{
    const RecordText original = RecordText::fromBytes("a;b\r\nc;d\r\n");
    EditedText t(original);
    EXPECT_FALSE(t.isModified());
    EXPECT_EQ(t.takeRecordText().sharedBytes(), original.sharedBytes());

    // Typing undone is no change either.
    t.insert({0, 0}, "x", EditKind::Typing);
    EXPECT_TRUE(t.isModified());
    t.undo();
    EXPECT_FALSE(t.isModified());
    EXPECT_EQ(t.takeRecordText().sharedBytes(), original.sharedBytes());
}

TEST(EditedText, TakingBackFreesTheOldBytesAndKeepsTheHistory)
{
    std::weak_ptr<const std::string> old;
    // Default-built and assigned inside the block, so that once the block ends nothing but the
    // editor could still hold the original bytes.
    EditedText t;
    {
        const RecordText original = RecordText::fromBytes("a\r\nb");
        old = original.sharedBytes();
        t = EditedText(original);
    }
    t.insert({1, 1}, "1", EditKind::Typing);
    const RecordText first = t.takeRecordText();
    EXPECT_EQ(first.toBytes(), "a\r\nb1");
    EXPECT_TRUE(old.expired()); // the lines are read from the text taken back
    EXPECT_FALSE(t.isModified());
    EXPECT_EQ(t.takeRecordText().sharedBytes(), first.sharedBytes());

    // Typing goes on in a step of its own: the text taken back can be undone to.
    t.insert({1, 2}, "2", EditKind::Typing);
    EXPECT_TRUE(t.isModified());
    t.undo();
    EXPECT_FALSE(t.isModified());
    t.undo(); // before what was taken back
    EXPECT_TRUE(t.isModified());

    // An edit here drops the step to the text taken back: no state is that text now.
    t.insert({0, 0}, "z");
    // Undo returns to "a\r\nb", one step before the "a\r\nb1" last taken back, so the text still
    // counts as modified.
    t.undo();
    EXPECT_TRUE(t.isModified());
    EXPECT_EQ(t.takeRecordText().toBytes(), "a\r\nb");
}

// Every byte except CR and LF is kept as line text, NUL and high bytes included. The inserted LF
// becomes CR LF in the bytes taken back.
TEST(EditedText, EveryByteButTheLineBreaksSurvives)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            all += static_cast<char>(b);
    EditedText t(RecordText::fromBytes(all + "\r\n" + all));
    t.insert({1, 0}, "x" + all + "\n", EditKind::Other);
    EXPECT_EQ(taken(t), all + "\r\nx" + all + "\r\n" + all);
}
