#include "surface_scene_parts.hpp"

namespace zelo_kit::gallery {

void add_mixer_scenes(std::map<std::string, SceneFactory>&) {}

}  // namespace zelo_kit::gallery
