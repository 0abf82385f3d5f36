// The program's window, Form1, on the display in memory: pressing the button: the sequences of
// events that click it or not, and how a change of the focus redraws it.
#include <gtest/gtest.h>

#include "tests/inprocess/form1_session.h"

namespace gv {
namespace {

// Posts sequences of mouse, key and focus events to a fresh Form1Session and reads the outcome
// back from the click count and the drawn pixels. Each table row becomes one test: its steps are
// all queued first, then Drain handles them in order. One suite checks whether a sequence clicks
// and what the form and button then show. The other compares the button's pixels after a focus
// change with those after a paint event.
struct InputCase {
  const char* name;
  std::vector<Step> steps;
  // Also picks the picture to expect: above 0 the form must show the rendition, at 0 the photo
  // alone.
  int clicks;
  bool pressedAtEnd;
};
// GoogleTest finds this by argument type and prints the row's name in failures instead of the
// struct's bytes.
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

// At 96 dpi the button is 75 x 25 with its corner at (248, 136) on the form. So x = 100 or -5 lies
// outside it and (10, 10) inside, while form point (240, 140) is just left of it and (260, 145)
// over it.
const std::vector<InputCase> kInputCases = {
    {"ClickInside", {Press(), Release()}, 1, false},
    {"ReleasedOutside", {Press(), Move(100, 10), Release(100, 10)}, 0, false},
    {"HeldAndDraggedOut", {Press(), Move(-5, 10)}, 0, false},
    {"DraggedOutAndBackIn", {Press(), Move(100, 10), Move(10, 10), Release()}, 1, false},
    {"HeldInside", {Press()}, 0, true},
    {"PressedBesideReleasedOver",
     {OnForm(EventType::ButtonDown, 240, 140), OnForm(EventType::ButtonUp, 260, 145)},
     0,
     false},
    {"RightButton", {Press(10, 10, 3), Release(10, 10, 3)}, 0, false},
    {"ReleaseWithoutPress", {Release()}, 0, false},
    {"Space", {KeyDown(Key::Space), KeyUp(Key::Space)}, 1, false},
    {"SpaceHeldRepeating",
     {KeyDown(Key::Space), KeyDown(Key::Space), KeyDown(Key::Space), KeyDown(Key::Space), KeyUp(Key::Space)},
     1,
     false},
    {"SpaceHeld", {KeyDown(Key::Space)}, 0, true},
    {"SpaceThenFocusLost", {KeyDown(Key::Space), ToForm(EventType::FocusLost)}, 0, false},
    {"SpaceThenFocusAwayAndBack",
     {KeyDown(Key::Space), ToForm(EventType::FocusLost), ToForm(EventType::FocusGained), KeyUp(Key::Space)},
     0,
     false},
    {"Enter", {KeyDown(Key::Return), KeyUp(Key::Return)}, 1, false},
    {"ShiftEnter", {KeyDown(Key::Return, ws::ShiftDown), KeyUp(Key::Return, ws::ShiftDown)}, 0, false},
    {"CtrlEnter", {KeyDown(Key::Return, ws::ControlDown), KeyUp(Key::Return, ws::ControlDown)}, 0, false},
    {"AltEnter", {KeyDown(Key::Return, ws::AltDown), KeyUp(Key::Return, ws::AltDown)}, 0, false},
    {"Escape", {KeyDown(Key::Escape), KeyUp(Key::Escape)}, 0, false},
};

class Form1InputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(Form1InputTest, ClicksAndDrawsAsTheSequenceSays) {
  const InputCase& c = GetParam();
  Form1Session session;
  const ClientImage expected = session.Expected(c.clicks > 0);
  for (const Step& step : c.steps) session.Post(step);
  session.Drain();
  EXPECT_EQ(session.Clicks(), c.clicks);
  EXPECT_EQ(session.Mismatches(expected), 0)
      << (c.clicks > 0 ? "not the photo with its rendition" : "not the photo alone");
  EXPECT_EQ(session.ButtonDrawnPressed(), c.pressedAtEnd);
  // No sequence here may end the application, Escape included.
  EXPECT_FALSE(session.App().Terminated());
}

// ByName makes the row's name part of the test's name, so names must be unique within a table and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, Form1InputTest, ::testing::ValuesIn(kInputCases), ByName());
;

// A change of the focus redraws only the button's rings and dots: what it leaves must be what
// drawing the whole button in that state gives.
struct FocusCase {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class Form1FocusDrawTest : public ::testing::TestWithParam<FocusCase> {};

TEST_P(Form1FocusDrawTest, TheButtonLooksAsWhenDrawnWhole) {
  Form1Session session;
  for (const Step& step : GetParam().steps) session.Post(step);
  session.Drain();
  ws::Window& button = session.ButtonWindow();
  // Copied before the paint event, which draws over the same surface.
  std::vector<std::uint32_t> after;
  for (int y = 0; y < button.ClientHeight(); ++y)
    for (int x = 0; x < button.ClientWidth(); ++x) after.push_back(headless::Pixel(button, x, y));
  headless::Post(button, Of(EventType::Paint));
  session.Drain();
  int differ = 0;
  // Runs in the same row order as the copy above: at a width of 75, pixel (2, 1) is after[77].
  std::size_t i = 0;
  for (int y = 0; y < button.ClientHeight(); ++y)
    for (int x = 0; x < button.ClientWidth(); ++x, ++i) differ += headless::Pixel(button, x, y) != after[i];
  EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Form1FocusDrawTest,
    ::testing::Values(FocusCase{"Lost", {ToForm(EventType::FocusLost)}},
                      FocusCase{"LostAndRegained",
                                {ToForm(EventType::FocusLost), ToForm(EventType::FocusGained)}},
                      FocusCase{"LostWhileSpaceHeld", {KeyDown(Key::Space), ToForm(EventType::FocusLost)}},
                      FocusCase{"LostWhileMouseHeld", {Press(), ToForm(EventType::FocusLost)}}),
    ByName());

}  // namespace
}  // namespace gv
