#include "scenecheck/unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// A text's lines, each with its line feed (the last may have none).
std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

enum class op : std::uint8_t { same, removed, added };

// The furthest-reaching paths of the greedy forward search of O(ND), one
// copy of them after each step d; repairs change few lines, so D is small.
// Empty when the script is longer than `most`.
struct search {
    std::vector<std::vector<std::ptrdiff_t>> trace;
    std::ptrdiff_t max = 0;

    std::ptrdiff_t& at(std::vector<std::ptrdiff_t>& v, std::ptrdiff_t k) const
    {
        return v[static_cast<std::size_t>(k + max + 1)];
    }
    // Whether step d reached diagonal k from k + 1 (a line added).
    bool down(std::vector<std::ptrdiff_t>& v, std::ptrdiff_t k, std::ptrdiff_t d) const
    {
        return k == -d || (k != d && at(v, k - 1) < at(v, k + 1));
    }
};

search forward(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b, std::ptrdiff_t most)
{
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    const auto m = static_cast<std::ptrdiff_t>(b.size());
    search s;
    s.max = std::min(n + m, most);
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * s.max + 3), 0);
    for (std::ptrdiff_t d = 0; d <= s.max; ++d) {
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x = s.down(v, k, d) ? s.at(v, k + 1) : s.at(v, k - 1) + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            s.at(v, k) = x;
            if (x >= n && y >= m) {
                s.trace.push_back(v);
                return s;
            }
        }
        s.trace.push_back(v);
    }
    s.trace.clear();
    return s;
}

// The shortest edit script of a and b. Past 2,000 steps the rest is given
// as all removed and then all added: still a right diff.
std::vector<op> edit_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b)
{
    search s = forward(a, b, 2000);
    std::vector<op> script;
    if (s.trace.empty()) {
        script.assign(a.size(), op::removed);
        script.insert(script.end(), b.size(), op::added);
        return script;
    }
    // Back from the end, through the snakes each step took.
    auto x = static_cast<std::ptrdiff_t>(a.size());
    auto y = static_cast<std::ptrdiff_t>(b.size());
    for (auto d = static_cast<std::ptrdiff_t>(s.trace.size()) - 1; d > 0; --d) {
        std::vector<std::ptrdiff_t>& before = s.trace[static_cast<std::size_t>(d - 1)];
        const std::ptrdiff_t k = x - y;
        const bool down = s.down(before, k, d);
        const std::ptrdiff_t previous_x = s.at(before, down ? k + 1 : k - 1);
        const std::ptrdiff_t previous_y = previous_x - (down ? k + 1 : k - 1);
        for (; x > previous_x + (down ? 0 : 1) && y > previous_y + (down ? 1 : 0); --x, --y) {
            script.push_back(op::same);
        }
        script.push_back(down ? op::added : op::removed);
        x = previous_x;
        y = previous_y;
    }
    script.insert(script.end(), static_cast<std::size_t>(std::min(x, y)), op::same);
    std::reverse(script.begin(), script.end());
    return script;
}

void put_line(std::string& out, char mark, std::string_view line)
{
    out += mark;
    out.append(line);
    if (!line.ends_with('\n')) {
        out += "\n\\ No newline at end of file\n";
    }
}

// Where the hunk that holds change `i` of the script ends: `context`
// lines after the last change that is no more than 2 * context from the
// one before it.
std::size_t hunk_end(const std::vector<op>& script, std::size_t i, std::size_t context)
{
    std::size_t end = i;
    std::size_t gap = 0;
    for (std::size_t j = i; j < script.size() && gap <= 2 * context; ++j) {
        gap = script[j] == op::same ? gap + 1 : 0;
        if (gap == 0) {
            end = j + 1;
        }
    }
    return std::min(script.size(), end + context);
}

// One side's range in a hunk header: "-3,2"; a side with no lines names
// the line before.
std::string range(char side, std::size_t from, std::size_t count)
{
    return side + std::to_string(count == 0 ? from : from + 1) + "," + std::to_string(count);
}

// One hunk: the script's steps from lines `line_a` and `line_b` on, which
// it moves past them.
void put_hunk(std::span<const op> steps, const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
              std::size_t& line_a, std::size_t& line_b, const std::function<bool(std::size_t)>& marked,
              std::string_view note, std::string& out)
{
    const std::size_t from_a = line_a;
    const std::size_t from_b = line_b;
    bool is_marked = false;
    std::string body;
    for (const op o : steps) {
        is_marked = is_marked || (o == op::removed && marked(line_a));
        put_line(body, o == op::same ? ' ' : o == op::removed ? '-' : '+', o == op::added ? b[line_b] : a[line_a]);
        line_a += o == op::added ? 0 : 1;
        line_b += o == op::removed ? 0 : 1;
    }
    out += "@@ " + range('-', from_a, line_a - from_a) + " " + range('+', from_b, line_b - from_b) + " @@";
    if (is_marked) {
        out += ' ';
        out.append(note);
    }
    out += '\n';
    out += body;
}

} // namespace

std::string unified_diff(std::string_view name, std::string_view before, std::string_view after,
                         const std::function<bool(std::size_t)>& marked, std::string_view note)
{
    if (before == after) {
        return {};
    }
    const std::vector<std::string_view> a = lines_of(before);
    const std::vector<std::string_view> b = lines_of(after);
    // The common start and end are left out of the search.
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    std::size_t tail = 0;
    const std::size_t room = std::min(a.size(), b.size()) - head;
    while (tail < room && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    std::vector<op> script(head, op::same);
    const std::vector<op> middle =
        edit_script({a.begin() + static_cast<std::ptrdiff_t>(head), a.end() - static_cast<std::ptrdiff_t>(tail)},
                    {b.begin() + static_cast<std::ptrdiff_t>(head), b.end() - static_cast<std::ptrdiff_t>(tail)});
    script.insert(script.end(), middle.begin(), middle.end());
    script.insert(script.end(), tail, op::same);

    std::string out = "--- " + std::string(name) + "\n+++ " + std::string(name) + "\n";
    constexpr std::size_t context = 3;
    std::size_t line_a = 0; // lines of each side before script[i]
    std::size_t line_b = 0;
    for (std::size_t i = 0; i < script.size();) {
        if (script[i] == op::same) {
            ++i;
            ++line_a;
            ++line_b;
            continue;
        }
        const std::size_t lead = std::min(context, line_a);
        const std::size_t end = hunk_end(script, i, context);
        line_a -= lead;
        line_b -= lead;
        put_hunk(
            {script.begin() + static_cast<std::ptrdiff_t>(i - lead), script.begin() + static_cast<std::ptrdiff_t>(end)},
            a, b, line_a, line_b, marked, note, out);
        i = end;
    }
    return out;
}
