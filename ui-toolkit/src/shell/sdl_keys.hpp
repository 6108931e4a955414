/*
 * Conversion from SDL's key codes and modifier bits to the toolkit's.
 */
#pragma once

#include <SDL.h>

#include "ui-toolkit/input.hpp"

namespace ui_toolkit::shell {

Key key_from_sdl(SDL_Keycode code);
Modifiers modifiers_from_sdl(Uint16 mod);

}  // namespace ui_toolkit::shell
