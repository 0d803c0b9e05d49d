// The windows' layouts and signs, which both window sides build from: tables that agree
// with themselves and fit their windows, and signs of the size and shape they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/form_main_layout.h"
#include "message_dialog/form_hlaska_layout.h"
#include "message_dialog/hlaska_signs.h"

namespace {

// Works on any type with left, top, width and height. The far edges are exclusive, so a place that
// ends exactly at the window's width or height still fits.
template <typename Place>
bool Inside(const Place& place, int width, int height) {
  return place.left >= 0 && place.top >= 0 && place.left + place.width <= width &&
         place.top + place.height <= height;
}

// The comparisons are strict, so places that only share an edge don't overlap: one from 0 with
// width 10 and one starting at 10 are apart.
template <typename Place>
bool Overlap(const Place& a, const Place& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

// The order is stored twice: TabOrder gives the control at each position, and each control gives
// its own position. The first loop checks that the two agree, the second that no focusable control
// was left out and that labels, which take no focus, have a negative position.
TEST(MainWindowLayout, TabOrderListsEachFocusableControlAtItsPosition) {
  namespace layout = form_main_layout;
  std::set<int> listed;
  for (std::size_t position = 0; position < layout::TabOrder.size(); ++position) {
    const layout::Control& control = layout::Controls[layout::TabOrder[position]];
    EXPECT_EQ(control.tabOrder, static_cast<int>(position)) << control.name;
    EXPECT_NE(control.kind, layout::ControlKind::Label) << control.name;
    // Collected for the second loop, which needs to know which indexes the list reached.
    listed.insert(layout::TabOrder[position]);
  }
  for (int index = 0; index < layout::ControlCount; ++index) {
    const layout::Control& control = layout::Controls[index];
    EXPECT_EQ(listed.count(index) == 1, control.kind != layout::ControlKind::Label) << control.name;
    EXPECT_EQ(control.tabOrder < 0, control.kind == layout::ControlKind::Label) << control.name;
  }
}

TEST(MainWindowLayout, ControlsAreNamedByTheirIndexFitTheClientAreaAndDoNotOverlap) {
  namespace layout = form_main_layout;
  // Ties each index to its name, so a row moved within the table fails here even if its place
  // still fits.
  const char* const names[] = {"Edit1",   "Edit2",   "Label1", "Button1",
                               "Button2", "Button3", "Label2", "Label3"};
  for (int index = 0; index < layout::ControlCount; ++index) {
    const layout::Control& a = layout::Controls[index];
    EXPECT_EQ(a.name, names[index]);
    EXPECT_TRUE(Inside(a.place, layout::ClientWidth, layout::ClientHeight)) << a.name;
    // Starting after the current index tests each pair once and never a control against itself,
    // which would count as an overlap.
    for (int other = index + 1; other < layout::ControlCount; ++other)
      EXPECT_FALSE(Overlap(a.place, layout::Controls[other].place))
          << a.name << " and " << layout::Controls[other].name;
  }
}

TEST(MessageDialogLayout, ButtonsGiveTheirResultsInTabOrderAndEverythingFits) {
  namespace layout = form_hlaska_layout;
  // The results below are matched by index, so a different number of buttons ends the test here.
  ASSERT_EQ(layout::Buttons.size(), 3u);
  // In tab order, from the first button to the last.
  const int results[] = {HlaskaResultYes, HlaskaResultOk, HlaskaResultNo};
  for (int index = 0; index < layout::ButtonCount; ++index) {
    const layout::Button& button = layout::Buttons[index];
    EXPECT_EQ(button.tabOrder, index) << button.name;
    EXPECT_EQ(button.result, results[index]) << button.name;
    EXPECT_TRUE(Inside(button.place, layout::ClientWidth, layout::ClientHeight)) << button.name;
    // The button a kind makes its default is one the table marks so.
    EXPECT_EQ(button.isDefault, button.result == HlaskaLookFor(hkQuestion).defaultResult ||
                                    button.result == HlaskaLookFor(hkInfo).defaultResult)
        << button.name;
  }
  for (auto place : {layout::LabelCo, layout::PictureLeft, layout::PictureRight, layout::Gauge})
    EXPECT_TRUE(Inside(place, layout::ClientWidth, layout::ClientHeight));
  EXPECT_FALSE(Overlap(layout::LabelCo, layout::PictureLeft));
  EXPECT_FALSE(Overlap(layout::LabelCo, layout::PictureRight));
}

// The frame is taken off on both sides before the share is worked out. Values outside 0 to 100 are
// clamped: -5 fills nothing, and 250 fills the same width as 100, the whole inner width.
TEST(MessageDialogLayout, GaugeFillsItsShareOfTheInnerWidthAndStaysInside) {
  namespace layout = form_hlaska_layout;
  const int inner = layout::Gauge.width - 2 * layout::GaugeFrameWidth;
  struct Case {
    int value;
    int filled;
  };
  for (const Case c : {Case{0, 0}, Case{3, 9}, Case{50, 151}, Case{99, 299}, Case{100, inner},
                       Case{-5, 0}, Case{250, inner}})
    EXPECT_EQ(layout::GaugeFilledWidth(inner, c.value), c.filled) << c.value;
}

// Starts inside out, with left and top past the far edge and right and bottom at -1, so the first
// inked pixel sets all four. A sign without ink keeps these values and gets a negative width and
// height.
struct Bounds {
  int left = HlaskaSign::Width, top = HlaskaSign::Height, right = -1, bottom = -1;
  // Both edges are inked pixels, hence the + 1: columns 10 to 36 are 27 wide.
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Bounds InkBounds(const HlaskaSign& sign) {
  Bounds bounds;
  for (int y = 0; y < HlaskaSign::Height; ++y)
    for (int x = 0; x < HlaskaSign::Width; ++x)
      if (sign.At(x, y)) {
        bounds.left = std::min(bounds.left, x);
        bounds.right = std::max(bounds.right, x);
        bounds.top = std::min(bounds.top, y);
        bounds.bottom = std::max(bounds.bottom, y);
      }
  return bounds;
}

// Rows without ink between the top and the bottom of the sign: the gap above the dot.
int BlankRowsInside(const HlaskaSign& sign, const Bounds& bounds) {
  // The top and bottom rows hold ink by the way the bounds were found, so only gaps between them
  // are counted. For a sign without ink the loop doesn't run and the count is 0.
  int blank = 0;
  for (int y = bounds.top; y <= bounds.bottom; ++y) {
    bool any = false;
    for (int x = 0; x < HlaskaSign::Width; ++x) any = any || sign.At(x, y);
    blank += any ? 0 : 1;
  }
  return blank;
}

TEST(MessageDialogSigns, EachIsAboutItsSizeCentredWithItsDotApart) {
  struct Case {
    const char* name;
    const HlaskaSign& sign;
    int width;
    int height;
  };
  for (const Case& c : {Case{"question mark", HlaskaQuestionSign(), 27, 49},
                        Case{"exclamation mark", HlaskaExclamationSign(), 22, 51}}) {
    const Bounds bounds = InkBounds(c.sign);
    EXPECT_NEAR(bounds.Width(), c.width, 2) << c.name;
    EXPECT_NEAR(bounds.Height(), c.height, 2) << c.name;
    // For centred ink the first and last columns add up to Width - 1: in a width of 40, columns 6
    // to 33 give 39. Moving the ink by one pixel changes the sum by 2, so the tolerance allows one
    // pixel of shift.
    EXPECT_NEAR(bounds.left + bounds.right, HlaskaSign::Width - 1, 2) << c.name << ": centred";
    EXPECT_NEAR(bounds.top + bounds.bottom, HlaskaSign::Height - 1, 2) << c.name << ": centred";
    EXPECT_GE(BlankRowsInside(c.sign, bounds), 2) << c.name << ": the dot stands apart";
  }
}

// Probes single pixels and rows at fixed coordinates, so a sign redrawn at another place or size
// needs new ones here.
TEST(MessageDialogSigns, TheHookIsOpenInsideAndTheBarNarrowsDownwards) {
  const HlaskaSign& question = HlaskaQuestionSign();
  EXPECT_FALSE(question.At(20, 17)) << "the middle of the hook's curve";
  EXPECT_TRUE(question.At(20, 5)) << "the top of the hook";
  EXPECT_FALSE(question.At(10, 22)) << "left of the stem, below the curve";

  const HlaskaSign& exclamation = HlaskaExclamationSign();
  // Counts the inked pixels of one row; gaps within the row are not counted.
  auto widthOfRow = [&](int y) {
    int ink = 0;
    for (int x = 0; x < HlaskaSign::Width; ++x) ink += exclamation.At(x, y) ? 1 : 0;
    return ink;
  };
  // Rows 5, 20 and 37 must get strictly narrower; a bar of even width fails.
  EXPECT_GT(widthOfRow(5), widthOfRow(20));
  EXPECT_GT(widthOfRow(20), widthOfRow(37));
}

}  // namespace
