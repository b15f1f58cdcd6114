#pragma once

// The rule method-too-large: how many bytes of bytecode javac makes of the
// blocks, priced from above so that the rule speaks no later than javac
// fails ("code too large"), and little earlier on the player's host.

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

// One block's parts, as the player's host compiles them (fields of the
// host, methods of classes): `if( m_scene == X ){` is aload_0, getfield,
// X, if_icmpne; `m_scene = Y;` is aload_0, Y, putfield; a string is ldc_w.
namespace block_price {
inline constexpr std::uint64_t open = 7;           // plus X
inline constexpr std::uint64_t next_scene = 4;     // plus Y
inline constexpr std::uint64_t label = 11;         // aload_0, aload_0, getfield, ldc_w, invokevirtual
inline constexpr std::uint64_t image = 7;          // aload_0, ldc_w, invokevirtual
inline constexpr std::uint64_t repaint_return = 5; // aload_0, invokevirtual; return
inline constexpr std::uint64_t buttons = 30;       // three of aload_0, getfield, iconst, aaload, iconst, invokevirtual
// if( e.getSource() == jb[ i ] ): aload_1, invokevirtual, aload_0,
// getfield, i, aaload, if_acmpne; then m_scene = Y and three buttons.
inline constexpr std::uint64_t choice_item = 4 + 4 + 1 + 3 + next_scene + buttons; // plus i and Y
// The wide form: each if is 5 bytes longer, and a then part that can end
// normally gets a goto_w of 5 bytes.
inline constexpr std::uint64_t wide_block = 5;
inline constexpr std::uint64_t wide_choice = 10;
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
