#pragma once

#include <functional>
#include <set>
#include <string>

namespace murrel_quindle::views {

// A sorted set of note ids: the selection, a drag's notes.
using NoteIdSet = std::set<std::string, std::less<>>;

}  // namespace murrel_quindle::views
