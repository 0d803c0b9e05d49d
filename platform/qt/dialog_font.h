// The font the two windows ask for, "MS Sans Serif", and where it falls back on systems
// that lack it.
#pragma once

#include <QFont>

namespace platform {

// "MS Sans Serif", size left to the caller. Where that font is missing, Qt takes the first
// installed of DejaVu Sans Condensed (fonts-dejavu-extra), Liberation Sans, Arimo and Arial:
// fonts as narrow as the one the windows were laid out for, with lines of 13 pixels at
// 11 pixels, so that the texts still fit their fixed-size controls. Only then the system's
// sans font.
QFont ClassicDialogFont();

}  // namespace platform
