// The windows' font and what stands in for it where the system lacks it. The windows ask
// for "MS Sans Serif", the classic face of the dialogs they come from; a system without it
// shows the first of these that it has, faces of about its width, so that the texts fill
// the controls as they were laid out for it.
#pragma once

#include <array>
#include <string_view>

namespace platform {

inline constexpr std::array<std::string_view, 4> ClassicFontSubstitutes = {
    "DejaVu Sans Condensed", "Liberation Sans", "Arimo", "Arial"};

}  // namespace platform
