#pragma once
// The editor page's text while it is typed in: the lines of a record text, read from its
// shared bytes without copying them, with the edits kept apart (an edited line holds its
// own bytes) and an undo history. Windows-1251, one byte a character, so a column is
// both a byte of the line and a character of it.
#include "RecordText.h"

#include <compare>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;
    auto operator<=>(const TextPosition&) const = default;
};

// How an edit joins the undo history: characters typed one after another are one step,
// and so are characters deleted one after another, as long as each goes on where the
// one before ended. Anything else is a step of its own.
enum class EditKind { Other, Typing, Deleting };

class EditedText {
public:
    // One empty line.
    EditedText();
    // The lines of `text`; its last line is empty when it ends with a line break. The
    // history starts empty.
    explicit EditedText(const RecordText& text);

    std::size_t lineCount() const { return lines_.size(); }
    std::string_view line(std::size_t i) const { return lines_[i].text(); }
    TextPosition end() const;
    // The position moved into the text: to its last line, and to the end of its line.
    TextPosition clamp(TextPosition at) const;
    // The text between two positions, with '\n' between lines.
    std::string text(TextPosition from, TextPosition to) const;
    // The number of the longest line, the first of them.
    std::size_t longestLine() const;

    // Replaces the text between two positions (in either order) by `text`, in which each
    // CR LF, lone CR and lone LF breaks the line. Answers where the new text ends.
    TextPosition replace(TextPosition from, TextPosition to, std::string_view text, EditKind kind = EditKind::Other);
    TextPosition insert(TextPosition at, std::string_view text, EditKind kind = EditKind::Other)
    {
        return replace(at, at, text, kind);
    }
    void remove(TextPosition from, TextPosition to, EditKind kind = EditKind::Other) { replace(from, to, {}, kind); }

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    // Takes back the last step (puts back the next one); answers the end of the text it
    // put back, where the caret goes, or nothing when there is no step.
    std::optional<TextPosition> undo();
    std::optional<TextPosition> redo();
    // The next edit starts a step of its own, as when the caret was moved away.
    void closeStep() { open_ = false; }

    // Whether the text differs from the record text it was made from or last taken back
    // as (an edit undone makes it the same again).
    bool isModified() const { return done_ != clean_; }
    // The record text of the lines, CR LF between them. When the text was not modified,
    // the record text it holds (sharing its bytes); otherwise a new one, which the lines
    // are read from afterwards, so the old bytes are freed unless held elsewhere. The
    // history stays.
    RecordText takeRecordText();

private:
    // A line read from the shared bytes, or one with bytes of its own.
    struct Line {
        std::string_view shared;
        std::unique_ptr<std::string> own;
        std::string_view text() const { return own ? std::string_view(*own) : shared; }
    };
    // One step of the history: at `from`, `removed` was replaced by `inserted` (both
    // with '\n' between lines).
    struct Step {
        TextPosition from;
        std::string removed;
        std::string inserted;
        EditKind kind;
    };
    void readLines(const RecordText& text);
    // The edit itself, outside the history; `text` has '\n' line breaks only.
    TextPosition apply(TextPosition from, TextPosition to, std::string_view text);
    void record(Step step);

    RecordText base_; // what the untouched lines are read from
    std::vector<Line> lines_;
    std::vector<Step> steps_;
    std::size_t done_ = 0;  // the steps done; those after them can be redone
    std::size_t clean_ = 0; // the steps done when the text was base_; npos when unreachable
    bool open_ = false;     // the last step may grow
};

// Where `text` ends when it starts at `from` (text with '\n' line breaks).
TextPosition endOfText(TextPosition from, std::string_view text);

} // namespace records
