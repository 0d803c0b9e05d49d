// The two signs of the message dialog, drawn at run time: 41 × 57 pixels, the sign in one
// colour on a silver ground equal to the dialog's background.
#pragma once

#include <QPixmap>

// A thick hook over a round dot, about 27 × 49 pixels, centred.
QPixmap HlaskaQuestionMark();
// A thick bar narrowing downwards over a round dot, about 22 × 51 pixels, centred.
QPixmap HlaskaExclamationMark();
