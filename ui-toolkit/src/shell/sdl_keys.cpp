/*
 * Translates SDL key codes and modifier bits into the toolkit's own types, without keeping any
 * state. Runs of letters, digits and function keys are mapped by offset, the others one by one.
 */
#include "shell/sdl_keys.hpp"

namespace ui_toolkit::shell {

Key key_from_sdl(SDL_Keycode c) {
    // Works only while Key lists its letters in the same unbroken order as SDL: SDLK_c is 2 past
    // SDLK_a, so it becomes Key::a + 2. The digits and F1 to F12 below rely on the same.
    if (c >= SDLK_a && c <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::a) + (c - SDLK_a));
    if (c >= SDLK_0 && c <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::num0) + (c - SDLK_0));
    if (c >= SDLK_F1 && c <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::f1) + (c - SDLK_F1));
    switch (c) {
        case SDLK_DOWN: return Key::down;
        case SDLK_LEFT: return Key::left;
        case SDLK_RIGHT: return Key::right;
        case SDLK_UP: return Key::up;
        case SDLK_ESCAPE: return Key::escape;
        case SDLK_TAB: return Key::tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::enter;
        case SDLK_SPACE: return Key::space;
        case SDLK_BACKSPACE: return Key::backspace;
        case SDLK_DELETE: return Key::delete_key;
        case SDLK_INSERT: return Key::insert;
        case SDLK_HOME: return Key::home;
        case SDLK_END: return Key::end;
        case SDLK_PAGEUP: return Key::page_up;
        case SDLK_PAGEDOWN: return Key::page_down;
        case SDLK_MINUS: return Key::minus;
        case SDLK_PLUS:
        case SDLK_KP_PLUS: return Key::plus;
        case SDLK_EQUALS: return Key::equals;
        case SDLK_COMMA: return Key::comma;
        case SDLK_PERIOD: return Key::period;
        case SDLK_SLASH: return Key::slash;
        case SDLK_LEFTBRACKET: return Key::open_bracket;
        case SDLK_RIGHTBRACKET: return Key::close_bracket;
        case SDLK_QUESTION: return Key::question_mark;
        case SDLK_APPLICATION:
        case SDLK_MENU: return Key::context_menu;
        // Keys not listed, such as the keypad digits, end up here.
        default: return Key::unknown;
    }
}

Modifiers modifiers_from_sdl(Uint16 mod) {
    Modifiers m;
    // Each KMOD mask covers both the left and the right key.
    m.alt = (mod & KMOD_ALT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.command = m.ctrl;  // the command key is Ctrl on this platform
    m.shift = (mod & KMOD_SHIFT) != 0;
    return m;
}

}  // namespace ui_toolkit::shell
