#pragma once

// The difference of two texts as a unified diff, as patch and git apply
// take it.

#include <functional>
#include <string>
#include <string_view>

// The lines that differ between `before` and `after`, named `name` on both
// sides, with three lines of context; empty when they are the same. A hunk
// that removes a line for which `marked` (the line from 0) is true says
// `note` after its range.
std::string unified_diff(std::string_view name, std::string_view before, std::string_view after,
                         const std::function<bool(std::size_t)>& marked, std::string_view note);
