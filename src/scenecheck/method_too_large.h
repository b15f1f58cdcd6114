#pragma once

// The rule method-too-large: how many bytes of bytecode javac makes of the
// blocks, priced from above so that the rule speaks no later than javac
// fails ("code too large"), and little earlier on the player's host.

#include "common/block_templates.h"

#include <cstddef>
#include <cstdint>

// The largest bytecode a Java method holds.
inline constexpr std::uint64_t java_method_limit = 65535;

// Loading a scene that is a number: iconst, bipush, sipush, or ldc_w for
// any other int (the pool index is not known, so always the wide form).
inline std::uint64_t number_push_cost(std::int32_t value)
{
    if (value >= -1 && value <= 5) {
        return 1;
    }
    if (value >= -128 && value <= 127) {
        return 2;
    }
    return 3;
}

// Loading a scene that is a name of `parts` dotted parts: at dearest a chain
// of instance fields from this (aload_0, then getfield per part), and ineg
// when negated. A constant or static field costs less.
inline std::uint64_t name_push_cost(std::size_t parts, bool negated)
{
    return 1 + 3 * static_cast<std::uint64_t>(parts) + (negated ? 1 : 0);
}

// What one block costs: its bytes in the usual form, and the bytes more
// that javac's wide form adds (it makes every branch a goto_w once any jump
// spans more than 32767 bytes).
struct block_cost {
    std::uint64_t bytes = 0;
    std::uint64_t wide_extra = 0;
};

// The template lines' prices on the player's host: the host is `this`
// (aload_0, 1 byte), a field access and a call (invokevirtual) take 3
// bytes, a branch 3; in javac's wide form each branch is 5 bytes longer and
// a then part that can end normally gets a goto_w of 5.
constexpr std::uint64_t player_bytes(const line_price& p)
{
    return p.host_loads + 3U * p.field_accesses + 3U * p.invokes + 3U * p.branches + p.one_byte;
}
constexpr std::uint64_t player_wide_extra(const line_price& p)
{
    return 5U * p.branches + (p.goto_when_wide ? 5U : 0U);
}

// One block's parts, from the templates' prices, each without the loads of
// its placeholders but a string's.
namespace block_price {
namespace t = templates;
inline constexpr std::uint64_t open = player_bytes(t::open_block.price);            // plus X
inline constexpr std::uint64_t next_scene = player_bytes(t::text_next_scene.price); // plus Y
inline constexpr std::uint64_t label = player_bytes(t::text_label.price) + string_load_bytes;
inline constexpr std::uint64_t image = player_bytes(t::text_image.price) + string_load_bytes;
inline constexpr std::uint64_t repaint_return =
    player_bytes(t::text_repaint.price) + player_bytes(t::text_return.price);
inline constexpr std::uint64_t buttons =
    player_bytes(t::button_show_0.price) + player_bytes(t::button_show_1.price) + player_bytes(t::button_show_2.price);
// A choice: its test, m_scene = Y and the three buttons hidden; plus i and Y.
inline constexpr std::uint64_t choice_item =
    player_bytes(t::choice_test.price) + player_bytes(t::choice_next_scene.price) +
    player_bytes(t::choice_hide_0.price) + player_bytes(t::choice_hide_1.price) + player_bytes(t::choice_hide_2.price);
// What the wide form adds: to a block that returns, and to a choice
// dispatch (whose then part ends normally) and each of its choices.
inline constexpr std::uint64_t wide_block = player_wide_extra(t::open_block.price);
inline constexpr std::uint64_t wide_dispatch = wide_block + player_wide_extra(t::choice_close.price);
inline constexpr std::uint64_t wide_choice =
    player_wide_extra(t::choice_test.price) + player_wide_extra(t::choice_end_test.price);
// What the host itself may put in the handler around the blocks (the
// player's: a call through a field, and return, 10 bytes).
inline constexpr std::uint64_t host_own = 32;
} // namespace block_price

// The handler's size, block by block.
class handler_size {
public:
    // Adds the next line's block; `index` is its line's index in the story.
    void add(std::size_t index, const block_cost& cost)
    {
        usual_ += cost.bytes;
        wide_ += cost.bytes + cost.wide_extra;
        // The block's own jump spans it; past 32767 bytes javac goes wide.
        wide_form_ = wide_form_ || cost.bytes > 32767;
        if (usual_first_over_ == 0 && usual_ > java_method_limit) {
            usual_first_over_ = index + 1;
        }
        if (wide_first_over_ == 0 && wide_ > java_method_limit) {
            wide_first_over_ = index + 1;
        }
    }

    // The estimate for all blocks so far.
    [[nodiscard]] std::uint64_t bytes() const { return wide_form_ ? wide_ : usual_; }

    // The index + 1 of the line whose block passes the limit; 0 when none.
    [[nodiscard]] std::size_t first_over() const { return wide_form_ ? wide_first_over_ : usual_first_over_; }

private:
    std::uint64_t usual_ = block_price::host_own;
    std::uint64_t wide_ = block_price::host_own;
    std::size_t usual_first_over_ = 0;
    std::size_t wide_first_over_ = 0;
    bool wide_form_ = false;
};
