#pragma once

// What each line of a block costs in a class file, for the readers of
// blocks (see class_file_cost): a branch is 8 bytes at most, an invoke 5, a
// getfield or putfield 3, an array load or small constant 1.

#include "scenesplit/class_file_cost.h"

#include <cstdint>
#include <limits>

namespace block_costs {

constexpr class_file_cost plus(class_file_cost a, const class_file_cost& b)
{
    a += b;
    return a;
}

constexpr std::uint64_t branch = 8;
constexpr std::uint64_t invoke = 5;
constexpr std::uint64_t field_access = 3;
// The m_scene test: load m_scene, the scene, compare and branch.
constexpr class_file_cost open_cost{field_access + branch, 1, 0};
// m_scene = scene: the host, the scene, putfield.
constexpr class_file_cost next_scene_cost{field_access, 1, 0};
// setText( jl0 or jb, text ): the host twice, a getfield, the text, invoke.
constexpr class_file_cost set_text_cost{field_access + invoke, 2, 0};
constexpr class_file_cost set_image_cost{invoke, 1, 0};
constexpr class_file_cost repaint_cost{invoke, 1, 0};
constexpr class_file_cost return_cost{1, 0, 0};
// jb[ i ].setVisible( b ): getfield jb, i, aaload, b, invoke.
constexpr class_file_cost visible_cost{field_access + 3 + invoke, 1, 0};
// e.getSource() == jb[ i ]: e (a captured local, no dearer than the host),
// invoke, getfield jb, i (sipush or ldc_w), aaload, compare and branch.
constexpr class_file_cost choice_test_cost{invoke + field_access + 3 + 1 + branch, 2, 0};
// Past sipush, a button number is an Integer constant.
constexpr std::uint64_t largest_short = std::numeric_limits<std::int16_t>::max();

} // namespace block_costs
