#include <SDL.h>

#include "zelo-kit/components/line_edit.hpp"

namespace zelo_kit::components {

// The system clipboard through SDL (the shell's window owns the video subsystem); outside
// a running shell there is no clipboard and the paste is empty.
std::string read_clipboard_text() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !SDL_HasClipboardText()) return {};
    char* raw = SDL_GetClipboardText();
    if (!raw) return {};
    std::string text(raw);
    SDL_free(raw);
    return text;
}

}  // namespace zelo_kit::components
