// The font the two windows ask for, "MS Sans Serif", and where it falls back on systems
// that lack it.
#pragma once

#include <QFont>

#include <string_view>

namespace platform {

// The face the windows were laid out for, size left to the caller. Where that font is
// missing, Qt takes the first installed of the stand-ins in platform/classic_font.h (DejaVu
// Sans Condensed from fonts-dejavu-extra, Liberation Sans, Arimo, Arial): fonts as narrow
// as the one the windows were laid out for, with lines of 13 pixels at 11 pixels, so that
// the texts still fit their fixed-size controls. Only then the system's sans font.
QFont ClassicDialogFont(std::string_view face);

}  // namespace platform
