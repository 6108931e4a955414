/*
 * Embeds the Inter font file in the program when it is assembled and exposes the bytes between two
 * labels as a span. The span covers static read-only data, so it needs no owner and stays valid
 * while the program runs.
 */
#include <cstddef>
#include <span>

#include "zelo-kit/fonts/kit_fonts.hpp"

// The font file is assembled into the program as read-only data.
asm(".section .rodata\n"
    ".balign 16\n"
    ".globl zelo_kit_inter_font_begin\n"
    "zelo_kit_inter_font_begin:\n"
    ".incbin \"" ZELO_KIT_INTER_FONT_PATH "\"\n"
    ".globl zelo_kit_inter_font_end\n"
    "zelo_kit_inter_font_end:\n"
    ".previous\n");

extern "C" const std::byte zelo_kit_inter_font_begin[];
extern "C" const std::byte zelo_kit_inter_font_end[];

namespace zelo_kit::fonts {

std::span<const std::byte> embedded_inter() {
    return {zelo_kit_inter_font_begin, static_cast<std::size_t>(zelo_kit_inter_font_end - zelo_kit_inter_font_begin)};
}

}  // namespace zelo_kit::fonts
