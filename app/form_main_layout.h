// The main window as laid out: its caption, place, size, font and every control's place,
// text and tab order, in pixels at 96 pixels per inch. Toolkit-free facts that each
// window side builds its TFormMain from, so that both sides show the same window.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace form_main_layout {

// A rectangle inside the client area (or, for the window, on the screen).
struct Place {
  int left;
  int top;
  int width;
  int height;
};

enum class ControlKind { Label, Edit, Button };
enum class TextAlign { Left, Right };

struct Control {
  std::string_view name;
  ControlKind kind;
  Place place;
  std::string_view text;  // Windows-1250; empty for the edit boxes
  TextAlign align;        // labels only
  bool wordWrap;          // labels only
  int tabOrder;           // -1 for the labels, which take no focus
};

// Laid out for this many pixels per inch; the sides scale from it.
inline constexpr int DesignPixelsPerInch = 96;

inline constexpr std::string_view Caption = "Moskel LOG Editor Patch - Oprava pocasi v logu";
// The window's outer top-left corner on the screen, as laid out (not centred).
inline constexpr int WindowLeft = 261;
inline constexpr int WindowTop = 155;
inline constexpr int ClientWidth = 487;
inline constexpr int ClientHeight = 161;

// "MS Sans Serif", 8 points (11 pixels at 96 pixels per inch), regular, the default
// character set; every control uses the window's font.
inline constexpr std::string_view FontFace = "MS Sans Serif";
inline constexpr int FontPoints = 8;
inline constexpr int FontPixels = 11;

inline constexpr std::string_view ApologyText =
    "Omluva: Po preklepu doslo k prohozeni oznaceni pocasi Mlhavo a Oblacno oproti standardu "
    "Datatraku. Tento programek chybu napravi. Omlouvam se vsem, kterym tato chyba zpusobila "
    "nejake problemy. Moskel LOG Editor od verze 2.2.5.358 zobrazuje pocasi dobre.";

// Indexes into Controls, in the members' order of declaration.
enum ControlIndex { Edit1, Edit2, Label1, Button1, Button2, Button3, Label2, Label3, ControlCount };

inline constexpr std::array<Control, ControlCount> Controls = {{
    {"Edit1", ControlKind::Edit, {140, 56, 257, 21}, "", TextAlign::Left, false, 0},
    {"Edit2", ControlKind::Edit, {140, 84, 257, 21}, "", TextAlign::Left, false, 2},
    {"Label1", ControlKind::Label, {8, 4, 469, 41}, ApologyText, TextAlign::Left, true, -1},
    {"Button1", ControlKind::Button, {220, 128, 75, 25}, "Opravit", TextAlign::Left, false, 4},
    {"Button2", ControlKind::Button, {404, 56, 75, 21}, "Prohledat", TextAlign::Left, false, 1},
    {"Button3", ControlKind::Button, {404, 84, 75, 21}, "Prohledat", TextAlign::Left, false, 3},
    {"Label2",
     ControlKind::Label,
     {4, 60, 129, 13},
     "Puvodni soubor LOG",
     TextAlign::Right,
     false,
     -1},
    {"Label3",
     ControlKind::Label,
     {4, 88, 129, 13},
     "Opraveny soubor LOG",
     TextAlign::Right,
     false,
     -1},
}};

// The controls that take the focus, in tab order: made from the controls' own tabOrder.
inline constexpr std::size_t FocusableCount = [] {
  std::size_t count = 0;
  for (const Control& control : Controls) count += control.tabOrder >= 0;
  return count;
}();
inline constexpr std::array<ControlIndex, FocusableCount> TabOrder = [] {
  std::array<ControlIndex, FocusableCount> order{};
  for (std::size_t index = 0; index < Controls.size(); ++index)
    if (const int position = Controls[index].tabOrder;
        position >= 0 && static_cast<std::size_t>(position) < order.size())
      order[static_cast<std::size_t>(position)] = static_cast<ControlIndex>(index);
  return order;
}();

// Both browse dialogs: these filter entries (label, pattern), the first selected, and the
// extension added to a name typed without one.
struct FileFilter {
  std::string_view label;
  std::string_view pattern;
};
inline constexpr std::array<FileFilter, 2> LogFilters = {{{"LOG", "*.LOG"}, {"All files", "*.*"}}};
inline constexpr std::string_view DefaultExtension = "LOG";

}  // namespace form_main_layout
