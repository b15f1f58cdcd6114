#pragma once

// What each line of a block costs in a class file, for the readers of
// blocks (see class_file_cost), from the templates' prices.

#include "common/block_templates.h"
#include "scenesplit/class_file_cost.h"

#include <cstdint>
#include <limits>

namespace block_costs {

constexpr class_file_cost plus(class_file_cost a, const class_file_cost& b)
{
    a += b;
    return a;
}

// The template lines' prices at their dearest, for any host: a branch is 8
// bytes at most (javac's wide form: the opposite test around a goto_w), a
// call 5 (invokeinterface), a field access 3; the host loads are priced by
// depth (class_file_cost).
constexpr class_file_cost split_cost(const line_price& p)
{
    return {3U * p.field_accesses + 5U * p.invokes + 8U * p.branches + p.one_byte, p.host_loads, 0};
}

namespace t = templates;
// The m_scene test: load m_scene, the scene, compare and branch.
constexpr class_file_cost open_cost = split_cost(t::open_block.price);
// m_scene = scene: the host, the scene, putfield.
constexpr class_file_cost next_scene_cost = split_cost(t::text_next_scene.price);
// setText( jl0 or jb, text ): the host twice, a getfield, the text, invoke.
constexpr class_file_cost set_text_cost = split_cost(t::text_label.price);
constexpr class_file_cost set_image_cost = split_cost(t::text_image.price);
constexpr class_file_cost repaint_cost = split_cost(t::text_repaint.price);
constexpr class_file_cost return_cost = split_cost(t::text_return.price);
// jb[ i ].setVisible( b ): getfield jb, i, aaload, b, invoke.
constexpr class_file_cost visible_cost = split_cost(t::button_show_0.price);
// e.getSource() == jb[ i ]: e (a captured local, no dearer than the host),
// invoke, getfield jb, aaload, compare and branch; and i, a sipush or an
// ldc_w.
constexpr class_file_cost choice_test_cost = plus(split_cost(t::choice_test.price), {3, 0, 0});
// Past sipush, a button number is an Integer constant.
constexpr std::uint64_t largest_short = std::numeric_limits<std::int16_t>::max();

} // namespace block_costs
