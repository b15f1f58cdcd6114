#pragma once

// The Java that scene2java writes for a line, and what each line costs in
// a class file: scene2java fills these templates, scenesplit reads its
// output back by them, and both scenecheck and scenesplit price the blocks
// by them.

#include <cstdint>
#include <string_view>

// What a template line compiles to in the handler, by kind of instruction.
// The load of its placeholder is priced apart, by what it holds (a scene,
// a string constant, a button number). scenecheck prices each kind for
// the player's host, scenesplit at its dearest for any host.
struct line_price {
    std::uint8_t host_loads = 0;     // the host object (aload_0, or a chain of outer objects), or the event
    std::uint8_t field_accesses = 0; // getfield or putfield: m_scene, jl0, jb
    std::uint8_t invokes = 0;        // a method call
    std::uint8_t branches = 0;       // an if's compare and jump
    std::uint8_t one_byte = 0;       // an array load, a small constant, a return
    // The then part of an if that can end normally: in javac's wide form
    // (a method past 32 KiB) it ends in a goto_w.
    bool goto_when_wide = false;
};

// A string constant's load: ldc_w, as the pool index is not known.
inline constexpr std::uint64_t string_load_bytes = 3;

// One line of generated Java, held as the text before and after its single
// placeholder (a field's bytes, or for the choice lines an item number).
// Lines without a placeholder keep all their text in `before`.
struct line_template {
    std::string_view before;
    std::string_view after;
    line_price price = {};
};

// The output templates. Every byte here is part of the generated Java.
namespace templates {

inline constexpr line_template open_block{"if( m_scene == ", " ){\n", {1, 1, 0, 1, 0}};

// Text scene.
inline constexpr line_template text_next_scene{"\tm_scene = ", ";\n", {1, 1}};
inline constexpr line_template text_label{"\tsetText( jl0, \"", "\" );\n", {2, 1, 1}};
inline constexpr line_template text_image{"\tsetImage( \"", "\" );\n", {1, 0, 1}};
inline constexpr line_template text_repaint{"\trepaint();\n", "", {1, 0, 1}};
inline constexpr line_template text_return{"\treturn;\n", "", {0, 0, 0, 0, 1}};
inline constexpr line_template text_close{"}\n", ""};

// Button scene.
inline constexpr line_template button_next_scene{"\tm_scene = ", ";\n", {1, 1}};
inline constexpr line_template button_show_0{"\tjb[ 0 ].setVisible( true );\n", "", {1, 1, 1, 0, 3}};
inline constexpr line_template button_show_1{"\tjb[ 1 ].setVisible( true );\n", "", {1, 1, 1, 0, 3}};
inline constexpr line_template button_show_2{"\tjb[ 2 ].setVisible( true );\n", "", {1, 1, 1, 0, 3}};
inline constexpr line_template button_labels{"\tsetText( jb, \"", "\" );\n", {2, 1, 1}};
inline constexpr line_template button_repaint{"\trepaint();\n", "", {1, 0, 1}};
inline constexpr line_template button_return{"\treturn;\n", "", {0, 0, 0, 0, 1}};
inline constexpr line_template button_close{"}\n", ""};

// Choice dispatch: one group per item of the choice list.
inline constexpr line_template choice_test{"\tif( e.getSource() == jb[ ", " ] ){\n", {2, 1, 1, 1, 1}};
inline constexpr line_template choice_next_scene{"\t\tm_scene = ", ";\n", {1, 1}};
inline constexpr line_template choice_hide_0{"\t\tjb[ 0 ].setVisible( false );\n", "", {1, 1, 1, 0, 3}};
inline constexpr line_template choice_hide_1{"\t\tjb[ 1 ].setVisible( false );\n", "", {1, 1, 1, 0, 3}};
inline constexpr line_template choice_hide_2{"\t\tjb[ 2 ].setVisible( false );\n", "", {1, 1, 1, 0, 3}};
inline constexpr line_template choice_end_test{"\t}\n", "", {0, 0, 0, 0, 0, true}};
inline constexpr line_template choice_close{"}\n", "", {0, 0, 0, 0, 0, true}};

} // namespace templates
