#include "murrel-quindle/state/window.hpp"

namespace murrel_quindle::state::window {

std::expected<void, std::string> run_app(std::optional<std::string>) {
    return std::unexpected(std::string("this build has no graphical shell"));
}

}  // namespace murrel_quindle::state::window
