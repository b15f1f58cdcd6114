// The bookkeeping of diagnostics as the checker finds them: which are held
// and which only counted (a line may hold millions of one kind), their
// messages in one text, and the edits of their repairs.

#include "scenecheck/script_check.h"

#include <algorithm>
#include <string>

bool script_checker::admit(std::size_t line, std::size_t column, rule what)
{
    if (ignored(what)) {
        return false;
    }
    // A line may hold millions of faults of one kind: the first few are
    // shown, the others counted.
    if (line != counted_line_) {
        counted_line_ = line;
        line_counts_.fill(0);
    }
    const auto r = static_cast<std::size_t>(what);
    const std::size_t count = ++line_counts_[r];
    if (count > shown_per_line) {
        if (count == shown_per_line + 1) {
            first_unshown_column_[r] = column;
            counted_number_[r] = next_number_++;
            counted_repair_[r] = repair::none;
        }
        return false;
    }
    return true;
}

void script_checker::report(std::size_t line, std::size_t column, rule what, std::string_view message,
                            repair repairable, std::span<const line_edit> edits)
{
    if (ignored(what)) {
        return;
    }
    const std::string_view kept = edits.empty() || !repair_made(repairable) ? message : std::string_view();
    const std::size_t owner =
        admit(line, column, what) ? hold(line, column, what, kept, repairable) : counted_owner(what, repairable);
    keep_edits(owner, line, edits);
}

std::size_t script_checker::hold(std::size_t line, std::size_t column, rule what, std::string_view message,
                                 repair repairable, std::size_t number)
{
    // Messages repeat (every empty line says the same): one that is the
    // same as the one before is kept once.
    const std::size_t size = std::min<std::size_t>(message.size(), UINT32_MAX);
    if (number == SIZE_MAX) {
        number = next_number_++;
    }
    if (held_.empty() || std::string_view(held_messages_).substr(held_.back().message_at, held_.back().message_size) !=
                             message.substr(0, size)) {
        held_.push_back(
            {line, column, held_messages_.size(), number, static_cast<std::uint32_t>(size), what, repairable});
        held_messages_.append(message.substr(0, size));
    } else {
        held_.push_back({line, column, held_.back().message_at, number, held_.back().message_size, what, repairable});
    }
    return number;
}

std::size_t script_checker::counted_owner(rule what, repair repairable)
{
    repair& counted = counted_repair_[static_cast<std::size_t>(what)];
    counted = std::max(counted, repairable);
    return options_.every_fix ? counted_number_[static_cast<std::size_t>(what)] : SIZE_MAX;
}

void script_checker::keep_edits(std::size_t owner, std::size_t line, std::span<const line_edit> edits)
{
    if (owner == SIZE_MAX || !(options_.fixits || options_.every_fix)) {
        return;
    }
    for (const line_edit& e : edits) {
        held_edits_.push_back({owner, line, e.column, e.end_column, edit_texts_.size(), e.text.size()});
        edit_texts_.append(e.text);
    }
}

std::vector<fix> script_checker::fixes_of(std::size_t owner) const
{
    // Kept in the order of their owners' numbers, but for the edits of
    // counted faults, which finish() has sorted in.
    std::vector<fix> fixes;
    const auto first = std::lower_bound(held_edits_.begin(), held_edits_.end(), owner,
                                        [](const held_edit& e, std::size_t n) { return e.owner < n; });
    for (auto e = first; e != held_edits_.end() && e->owner == owner; ++e) {
        const bool whole = e->end_column == line_edit::whole_line;
        fixes.push_back({e->line, whole ? 1 : e->column, whole ? e->line + 1 : e->line, whole ? 1 : e->end_column,
                         edit_texts_.substr(e->text_at, e->text_size)});
    }
    return fixes;
}

void script_checker::count_unshown(std::size_t line)
{
    if (line != counted_line_) {
        return;
    }
    for (std::size_t r = 0; r < rule_count; ++r) {
        if (line_counts_[r] > shown_per_line) {
            const std::size_t more = line_counts_[r] - shown_per_line;
            const std::string message =
                more == 1
                    ? std::string("1 more fault of this kind in this line, from here on, is not shown")
                    : std::to_string(more) + " more faults of this kind in this line, from here on, are not shown";
            // Its edits are kept under the number drawn for it.
            hold(line, first_unshown_column_[r], static_cast<rule>(r), message, counted_repair_[r], counted_number_[r]);
        }
    }
}
