/*
 * Keeps the editor's text as Line entries that view the bytes of base_ until an edit gives a line
 * a string of its own. replace puts its positions in order and its line breaks into LF, records a
 * Step of the removed and inserted text and applies it; record merges runs of typing or deleting
 * into the last step. undo and redo apply a step's texts backward or forward, finding their ends
 * with endOfText. done_, clean_ and open_ track the place in the history, the unmodified point and
 * whether the last step may grow; takeRecordText joins the lines with CR LF and reads them back
 * from the new bytes.
 */
#include "EditedText.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace records {
namespace {

// clean_ takes this value once the unmodified text can no longer be reached by undo or redo.
constexpr std::size_t kUnreachable = static_cast<std::size_t>(-1);

// The text with each CR LF and lone CR made a '\n'.
std::string withLineFeeds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // The CR of a CR LF is dropped and its LF kept, and a lone CR becomes LF: "a" CR LF "b" CR "c"
    // gives "a\nb\nc".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            out += text[i];
        else if (i + 1 == text.size() || text[i + 1] != '\n')
            out += '\n';
    }
    return out;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    // There is always at least one piece: "" gives one empty piece, and "x\n" gives "x" and "".
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t lf = text.find('\n');
        pieces.push_back(text.substr(0, lf));
        if (lf == std::string_view::npos)
            return pieces;
        text.remove_prefix(lf + 1);
    }
}

} // namespace

TextPosition endOfText(TextPosition from, std::string_view text)
{
    // From {2,3}, "ab" ends at {2,5}, and "ab\ncd" at {3,2}.
    const std::size_t lastBreak = text.rfind('\n');
    if (lastBreak == std::string_view::npos)
        return {from.line, from.column + text.size()};
    return {from.line + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
            text.size() - lastBreak - 1};
}

EditedText::EditedText() { readLines(base_); }

EditedText::EditedText(const RecordText& text) : base_(text) { readLines(base_); }

void EditedText::readLines(const RecordText& text)
{
    // The text's lines with the final empty line: CR LF after each but the last.
    const std::vector<std::size_t>& starts = text.lineStarts();
    const std::string_view bytes = text.bytes();
    // lineStarts holds one entry past the last line; each line but the last ends two bytes before
    // the next start, leaving out its CR LF.
    const std::size_t count = starts.size() - 1;
    lines_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = i + 1 < count ? starts[i + 1] - 2 : starts[i + 1];
        lines_[i].shared = bytes.substr(starts[i], end - starts[i]);
        // Resetting `own` makes a line read from the new bytes after takeRecordText.
        lines_[i].own.reset();
    }
}

TextPosition EditedText::end() const { return {lines_.size() - 1, lines_.back().text().size()}; }

TextPosition EditedText::clamp(TextPosition at) const
{
    if (at.line >= lines_.size())
        return end();
    return {at.line, std::min(at.column, line(at.line).size())};
}

std::string EditedText::text(TextPosition from, TextPosition to) const
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from.line == to.line)
        return std::string(line(from.line).substr(from.column, to.column - from.column));
    std::size_t size = to.column + 1;
    for (std::size_t i = from.line; i < to.line; ++i)
        size += line(i).size() + 1;
    std::string out;
    out.reserve(size);
    out += line(from.line).substr(from.column);
    for (std::size_t i = from.line + 1; i <= to.line; ++i) {
        out += '\n';
        out += i < to.line ? line(i) : line(i).substr(0, to.column);
    }
    return out;
}

std::size_t EditedText::longestLine() const
{
    std::size_t longest = 0;
    // The strict comparison keeps the first of equally long lines.
    for (std::size_t i = 1; i < lines_.size(); ++i)
        if (line(i).size() > line(longest).size())
            longest = i;
    return longest;
}

TextPosition EditedText::apply(TextPosition from, TextPosition to, std::string_view text)
{
    // Lines from.line to to.line become as many lines as the text has: the first keeps
    // what stood before `from`, the last what stood after `to`.
    const std::vector<std::string_view> pieces = splitLines(text);
    // head and tail are copied because the insert, the erase and the new `own` strings below can
    // free or move the bytes a line views.
    const std::string head(line(from.line).substr(0, from.column));
    const std::string tail(line(to.line).substr(to.column));
    const std::size_t before = to.line - from.line + 1, after = pieces.size();
    // Lines are added or dropped after those that are overwritten. Replacing {0,1} to {1,2} of
    // "abc", "def" by "X\nY\nZ" gives head "a", tail "f", before 2 and after 3: one line is added
    // at index 2, the lines become "aX", "Y", "Zf", and {2,1} is answered.
    const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(from.line + std::min(before, after));
    if (after > before) {
        std::vector<Line> added(after - before);
        lines_.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    } else {
        lines_.erase(at, at + static_cast<std::ptrdiff_t>(before - after));
    }
    for (std::size_t k = 0; k < after; ++k) {
        std::string made;
        if (k == 0)
            made = head;
        made += pieces[k];
        if (k + 1 == after)
            made += tail;
        lines_[from.line + k].own = std::make_unique<std::string>(std::move(made));
    }
    return {from.line + after - 1, (after == 1 ? from.column : 0) + pieces.back().size()};
}

TextPosition EditedText::replace(TextPosition from, TextPosition to, std::string_view text, EditKind kind)
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    std::string inserted = withLineFeeds(text);
    // An edit that changes nothing leaves no step.
    if (from == to && inserted.empty())
        return from;
    // The removed text is read before apply changes the lines.
    Step step {from, this->text(from, to), std::move(inserted), kind};
    const TextPosition end = apply(from, to, step.inserted);
    record(std::move(step));
    return end;
}

void EditedText::record(Step step)
{
    // A new edit drops the steps that were undone; the text they led to is gone.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
    // A clean point among the dropped steps can no longer be reached.
    if (clean_ != kUnreachable && clean_ > done_)
        clean_ = kUnreachable;
    // The last step grows while the run goes on, but never past the unmodified text.
    if (open_ && done_ > 0 && done_ != clean_ && step.kind == steps_.back().kind) {
        Step& last = steps_.back();
        // Typing "a" at {0,0} and then "b" at {0,1} makes one step inserting "ab".
        if (step.kind == EditKind::Typing && step.removed.empty()
            && endOfText(last.from, last.inserted) == step.from) {
            last.inserted += step.inserted;
            return;
        }
        if (step.kind == EditKind::Deleting && step.inserted.empty() && last.inserted.empty()) {
            // A Delete at the same place removes the next text, which is appended.
            if (step.from == last.from) { // deleting forward
                last.removed += step.removed;
                return;
            }
            // A Backspace removes text ending where the last step began: {0,5} removing "c", then
            // {0,4} removing "b", gives {0,4} removing "bc".
            if (endOfText(step.from, step.removed) == last.from) { // deleting backward
                last.removed.insert(0, step.removed);
                last.from = step.from;
                return;
            }
        }
    }
    // Steps of kind Other never take in a later edit.
    open_ = step.kind != EditKind::Other;
    steps_.push_back(std::move(step));
    done_ = steps_.size();
}

std::optional<TextPosition> EditedText::undo()
{
    if (!canUndo())
        return std::nullopt;
    const Step& step = steps_[--done_];
    // The inserted text, from `from` to its end, is put back to the removed text; open_ is then
    // closed so the next edit starts a step of its own.
    apply(step.from, endOfText(step.from, step.inserted), step.removed);
    open_ = false;
    return endOfText(step.from, step.removed);
}

std::optional<TextPosition> EditedText::redo()
{
    if (!canRedo())
        return std::nullopt;
    const Step& step = steps_[done_++];
    // The removed text is replaced again by the inserted one.
    apply(step.from, endOfText(step.from, step.removed), step.inserted);
    open_ = false;
    return endOfText(step.from, step.inserted);
}

RecordText EditedText::takeRecordText()
{
    // An unmodified text gives back base_, sharing its bytes.
    if (!isModified())
        return base_;
    // The exact size: the lines plus a CR LF between each two.
    std::size_t size = 2 * (lines_.size() - 1);
    for (const Line& l : lines_)
        size += l.text().size();
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            bytes += "\r\n";
        bytes += line(i);
    }
    RecordText taken = RecordText::fromBytes(std::move(bytes));
    readLines(taken);
    base_ = taken;
    // The taken text becomes the unmodified point, so isModified is false until the next edit.
    clean_ = done_;
    open_ = false;
    return taken;
}

} // namespace records
