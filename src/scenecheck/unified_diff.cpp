#include "unified_diff.h"

#include <algorithm>
#include <cstdint>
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

// The shortest edit script of a and b, by the greedy forward search of
// O(ND): repairs change few lines, so D is small. Past `most_d` the rest
// is given as all removed and then all added: still a right diff.
std::vector<op> edit_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b)
{
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    const auto m = static_cast<std::ptrdiff_t>(b.size());
    constexpr std::ptrdiff_t most_d = 2000;
    const std::ptrdiff_t max = std::min(n + m, most_d);
    std::vector<std::vector<std::ptrdiff_t>> trace;
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * max + 3), 0);
    const auto at = [&](std::vector<std::ptrdiff_t>& vec, std::ptrdiff_t k) -> std::ptrdiff_t& {
        return vec[static_cast<std::size_t>(k + max + 1)];
    };
    std::ptrdiff_t found = -1;
    for (std::ptrdiff_t d = 0; d <= max && found < 0; ++d) {
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x = k == -d || (k != d && at(v, k - 1) < at(v, k + 1)) ? at(v, k + 1) : at(v, k - 1) + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            at(v, k) = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        trace.push_back(v);
    }
    std::vector<op> script;
    if (found < 0) {
        script.assign(static_cast<std::size_t>(n), op::removed);
        script.insert(script.end(), static_cast<std::size_t>(m), op::added);
        return script;
    }
    // Back from the end, through the snakes each step took.
    std::ptrdiff_t x = n;
    std::ptrdiff_t y = m;
    for (std::ptrdiff_t d = found; d > 0; --d) {
        std::vector<std::ptrdiff_t>& before = trace[static_cast<std::size_t>(d - 1)];
        const std::ptrdiff_t k = x - y;
        const bool down = k == -d || (k != d && at(before, k - 1) < at(before, k + 1));
        const std::ptrdiff_t previous_k = down ? k + 1 : k - 1;
        const std::ptrdiff_t previous_x = at(before, previous_k);
        const std::ptrdiff_t previous_y = previous_x - previous_k;
        while (x > previous_x + (down ? 0 : 1) && y > previous_y + (down ? 1 : 0)) {
            script.push_back(op::same);
            --x;
            --y;
        }
        script.push_back(down ? op::added : op::removed);
        x = previous_x;
        y = previous_y;
    }
    while (x > 0 && y > 0) {
        script.push_back(op::same);
        --x;
        --y;
    }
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
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    const std::vector<std::string_view> middle_a(a.begin() + static_cast<std::ptrdiff_t>(head),
                                                 a.end() - static_cast<std::ptrdiff_t>(tail));
    const std::vector<std::string_view> middle_b(b.begin() + static_cast<std::ptrdiff_t>(head),
                                                 b.end() - static_cast<std::ptrdiff_t>(tail));
    std::vector<op> script(head, op::same);
    const std::vector<op> middle = edit_script(middle_a, middle_b);
    script.insert(script.end(), middle.begin(), middle.end());
    script.insert(script.end(), tail, op::same);

    std::string out = "--- " + std::string(name) + "\n+++ " + std::string(name) + "\n";
    constexpr std::size_t context = 3;
    std::size_t i = 0;
    std::size_t line_a = 0; // lines of each side before script[i]
    std::size_t line_b = 0;
    while (i < script.size()) {
        if (script[i] == op::same) {
            ++i;
            ++line_a;
            ++line_b;
            continue;
        }
        // A hunk: from `context` lines before this change to `context`
        // after the last change that is no more than 2 * context apart.
        const std::size_t lead = std::min(context, line_a);
        std::size_t start = i - lead;
        std::size_t end = i;
        std::size_t gap = 0;
        for (std::size_t j = i; j < script.size(); ++j) {
            if (script[j] == op::same) {
                if (++gap > 2 * context) {
                    break;
                }
            } else {
                gap = 0;
                end = j + 1;
            }
        }
        end = std::min(script.size(), end + context);
        std::size_t count_a = 0;
        std::size_t count_b = 0;
        bool is_marked = false;
        std::string body;
        std::size_t xa = line_a - lead;
        std::size_t xb = line_b - lead;
        for (std::size_t j = start; j < end; ++j) {
            switch (script[j]) {
            case op::same:
                put_line(body, ' ', a[xa]);
                ++xa;
                ++xb;
                ++count_a;
                ++count_b;
                break;
            case op::removed:
                is_marked = is_marked || marked(xa);
                put_line(body, '-', a[xa]);
                ++xa;
                ++count_a;
                break;
            case op::added:
                put_line(body, '+', b[xb]);
                ++xb;
                ++count_b;
                break;
            }
        }
        const std::size_t from_a = line_a - lead;
        const std::size_t from_b = line_b - lead;
        out += "@@ -" + std::to_string(count_a == 0 ? from_a : from_a + 1) + "," + std::to_string(count_a) + " +" +
               std::to_string(count_b == 0 ? from_b : from_b + 1) + "," + std::to_string(count_b) + " @@";
        if (is_marked) {
            out += ' ';
            out.append(note);
        }
        out += '\n';
        out += body;
        line_a = xa;
        line_b = xb;
        i = end;
        start = end;
    }
    return out;
}
