/*
 * Tests the progress gauge by rendering it to bitmaps and checking them pixel by pixel: border,
 * bar, background, and text combined by exclusive-or. It also checks the bar fill against
 * extended-precision arithmetic, and checks that the setters clamp, reject bad ranges and repaint
 * only on visible changes. The setters are observed through a surface that records each repaint.
 * Last, it drives FollowTransfer with byte counts to check the percentages and repaints of a
 * transfer.
 */
#include "app/gauge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/gauge_fill.h"
#include "platform/text.h"

namespace app {
namespace {

using plat::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};

// Where the painted images go; one entry per repaint.
struct RecordingSurface : plat::PaintedControl {
  // Holds one entry per Present call, with the percentage passed; the tests count repaints by its
  // size.
  std::vector<int> percents;
  // A copy of the most recent image, for pixel checks after a transfer.
  plat::TBitmap last;
  void Present(const plat::TBitmap& image, int percent) override {
    percents.push_back(percent);
    last = image;
  }
};

// The window's gauge: 329 x 17, blue bar, defaults otherwise.
struct WindowGauge {
  plat::TComponent owner{nullptr};
  TGauge* gauge = new TGauge(&owner);
  WindowGauge() {
    // A 329 x 17 control with a one-pixel border leaves columns 1..327 and rows 1..15 to paint;
    // the helpers' 328 and 16 are that rectangle's right and bottom edges.
    gauge->Width = 329;
    gauge->Height = 17;
    gauge->SetForeColor(plat::clBlue);
  }
};

// The same gauge on a window, painted once when attached.
struct ShownGauge : WindowGauge {
  RecordingSurface surface;
  // Attaching paints once, so every ShownGauge starts with one entry in percents.
  ShownGauge() { gauge->Attach(surface); }
};

struct Box {
  // Starts inverted, so the first Add sets all four edges; right < 0 means no pixel was added.
  int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max(), right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
  void Add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  }
};

// Pixels of one colour inside the border, in columns fromX..toX-1.
Box PixelsOf(const plat::TBitmap& image, Rgb colour, int fromX = 1, int toX = 328) {
  Box box;
  // Rows 1..Height-2 only, so the border rows are skipped; the default columns 1..327 skip the
  // side borders of a 329-wide image.
  for (int y = 1; y < image.Height() - 1; ++y)
    for (int x = fromX; x < toX; ++x)
      if (image.Pixel(x, y) == colour) box.Add(x, y);
  return box;
}

void ExpectBlackBorder(const plat::TBitmap& image) {
  // Checks the outer ring of pixels on all four sides; the corners are checked twice.
  for (int x = 0; x < image.Width(); ++x) {
    EXPECT_EQ(image.Pixel(x, 0), kBlack) << x;
    EXPECT_EQ(image.Pixel(x, image.Height() - 1), kBlack) << x;
  }
  for (int y = 0; y < image.Height(); ++y) {
    EXPECT_EQ(image.Pixel(0, y), kBlack) << y;
    EXPECT_EQ(image.Pixel(image.Width() - 1, y), kBlack) << y;
  }
}

// Inside the border, columns up to `barEnd` (exclusive) show the bar (blue,
// or yellow under text) and the rest the background (white, or black under
// text): the text is combined by exclusive-or and drawn without smoothing.
void ExpectBarEndsAt(const plat::TBitmap& image, int barEnd) {
  for (int y = 1; y < image.Height() - 1; ++y) {
    for (int x = 1; x < image.Width() - 1; ++x) {
      const Rgb p = image.Pixel(x, y);
      if (x < barEnd)
        EXPECT_TRUE(p == kBlue || p == kYellow) << x << "," << y;
      else
        EXPECT_TRUE(p == kWhite || p == kBlack) << x << "," << y;
    }
  }
}

// The text's ink lies in its cell, placed as the control places it, and its
// middle is the middle of the paint rectangle give or take the glyphs' own
// side bearings.
void ExpectTextCentred(const Box& ink, const std::string& text, const TGauge& gauge) {
  const plat::TextSize size = plat::MeasureText(gauge.Font, text);
  ASSERT_GT(size.Width, 0) << "no font could be loaded";
  // Centres the text cell on the 328 x 16 edges, as the control places it; for example, text 30
  // wide gives x = (328 - 30) / 2 = 149.
  const int x = (328 - size.Width) / 2;
  const int y = (16 - size.Height) / 2;
  EXPECT_GE(ink.left, x);
  EXPECT_LT(ink.right, x + size.Width);
  // Ink can only appear inside the paint rectangle, so the cell's rows are cut to 1..15.
  EXPECT_GE(ink.top, std::max(y, 1));
  EXPECT_LT(ink.bottom, std::min(y + size.Height, 16));
  // 164 is 328 / 2; the 2.5 slack allows for side bearings.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 164, 2.5);
}

TEST(GaugePainting, FullBarFillsThePaintRectangleWithTheTextCentredInYellow) {
  WindowGauge w;
  w.gauge->SetProgress(100);
  const plat::TBitmap image = w.gauge->Render();
  ASSERT_EQ(image.Width(), 329);
  ASSERT_EQ(image.Height(), 17);
  ExpectBlackBorder(image);
  ExpectBarEndsAt(image, 328);  // x 1..327, y 1..15
  // Text over the blue bar is exactly yellow, because blue XOR white is (255,255,0); over the
  // white background it comes out black.
  const Box text = PixelsOf(image, kYellow);
  ASSERT_FALSE(text.Empty());
  ExpectTextCentred(text, "100%", *w.gauge);
}

TEST(GaugePainting, EmptyGaugeShowsBlackTextOnWhite) {
  WindowGauge w;
  const plat::TBitmap image = w.gauge->Render();
  ExpectBlackBorder(image);
  // A barEnd of 1 means no inner column may be blue or yellow.
  ExpectBarEndsAt(image, 1);
  ExpectTextCentred(PixelsOf(image, kBlack, 1, 328), "0%", *w.gauge);
}

TEST(GaugePainting, TextStraddlingTheBarEdgeIsYellowOnBlueAndBlackOnWhite) {
  WindowGauge w;
  w.gauge->SetProgress(50);  // the bar ends at 328 * 50 / 100 = 164, under the text
  const plat::TBitmap image = w.gauge->Render();
  ExpectBlackBorder(image);
  ExpectBarEndsAt(image, 164);
  EXPECT_FALSE(PixelsOf(image, kYellow, 1, 164).Empty());
  EXPECT_FALSE(PixelsOf(image, kBlack, 164, 328).Empty());
  // The text is split at column 164, yellow to the left and black to the right; merging the
  // corners of both boxes measures the whole text.
  Box ink = PixelsOf(image, kYellow, 1, 164);
  const Box right = PixelsOf(image, kBlack, 164, 328);
  ink.Add(right.left, right.top);
  ink.Add(right.right, right.bottom);
  ExpectTextCentred(ink, "50%", *w.gauge);
}

// Without text the picture is exactly border, bar and background.
struct PlainCase {
  const char* name;
  TGaugeKind kind;
  TBorderStyle border;
  int progress;
  plat::TRect bar;      // blue part
  plat::TRect back;     // white part (the bar is painted over it)
};

TEST(GaugePainting, WithoutTextOnlyBarAndBorderAreDrawn) {
  // The blue rectangle's right edge equals the fill extent: 42 % of 328 is 137.76, truncated to
  // 137, and 1 % gives 3. Without a border, the bar spans the whole 329 x 17 control.
  const PlainCase cases[] = {
      {"42 %", gkHorizontalBar, bsSingle, 42, {1, 1, 137, 16}, {1, 1, 328, 16}},
      {"100 %", gkHorizontalBar, bsSingle, 100, {1, 1, 328, 16}, {1, 1, 328, 16}},
      {"1 %: the fill's right edge is its extent, 3", gkHorizontalBar, bsSingle, 1, {1, 1, 3, 16}, {1, 1, 328, 16}},
      {"no border: the bar reaches the control's edges", gkHorizontalBar, bsNone, 100, {0, 0, 329, 17},
       {0, 0, 329, 17}},
      {"text kind: background only", gkText, bsSingle, 70, {}, {1, 1, 328, 16}},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    WindowGauge w;
    // Text is off so the pixels can match exactly; text ink would be XORed into the picture.
    w.gauge->SetShowText(false);
    w.gauge->SetKind(c.kind);
    w.gauge->SetBorderStyle(c.border);
    w.gauge->SetProgress(c.progress);
    plat::TBitmap expected(329, 17);
    expected.FillRect(c.back, kWhite);
    expected.FillRect(c.bar, kBlue);
    // Compares every pixel of the rendered image with the expected bitmap, including those outside
    // both rectangles.
    EXPECT_TRUE(w.gauge->Render() == expected);
  }
}

TEST(GaugePainting, TextKindShowsThePercentageWithoutABar) {
  WindowGauge w;
  w.gauge->SetKind(gkText);
  w.gauge->SetProgress(100);
  const plat::TBitmap image = w.gauge->Render();
  ExpectBlackBorder(image);
  ExpectBarEndsAt(image, 1);
  ExpectTextCentred(PixelsOf(image, kBlack, 1, 328), "100%", *w.gauge);
}

// Text wider and taller than the paint rectangle is cut at its edges: the
// border stays whole and nothing of the text lies outside.
TEST(GaugePainting, TextLargerThanTheGaugeIsCutAtThePaintRectangle) {
  WindowGauge w;
  w.gauge->Width = 14;
  w.gauge->Height = 7;
  w.gauge->SetProgress(100);
  const plat::TBitmap image = w.gauge->Render();
  // Proves the text is wider than the 14-pixel control, so an intact border shows that the text
  // was clipped.
  ASSERT_GT(plat::MeasureText(w.gauge->Font, "100%").Width, 14) << "no font could be loaded";
  ExpectBlackBorder(image);
  // Here the paint rectangle is columns 1..12 of a 14-wide image.
  EXPECT_FALSE(PixelsOf(image, kYellow, 1, 13).Empty());
}

TEST(GaugeFill, MatchesTheProcessorsExtendedArithmetic) {
  // The reference needs a long double with a 64-bit mantissa; without one it cannot reproduce the
  // arithmetic, so the test is skipped.
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "long double is not 80-bit extended here";
  for (int width = 0; width <= 3000; ++width) {
    for (int percent = 0; percent <= 100; ++percent) {
      const volatile long double hundredth = 0.01L;  // not folded at compile time
      // Multiplies percent by 0.01 first, then by the width, then truncates and caps the result at
      // the width.
      const long double fraction = percent * hundredth;
      const long double size = width * fraction;
      const int expected = std::min(static_cast<int>(std::trunc(size)), width);
      ASSERT_EQ(ExtendedBarFill(width, percent), expected) << width << " " << percent;
    }
  }
}

TEST(GaugeFill, DiffersFromIntegerPercentagesWhereTheRuntimeDid) {
  // 0.01 is not exact in binary, so 10 * (20 * 0.01) lands below 2 and truncates to 1.
  EXPECT_EQ(ExtendedBarFill(10, 20), 1);  // 10 * 20 / 100 would be 2
  EXPECT_EQ(ExtendedBarFill(5, 40), 1);
  // For width 328, every percentage agrees with integer arithmetic, which is why the painting
  // tests can use 328 * percent / 100.
  for (int percent = 0; percent <= 100; ++percent) EXPECT_EQ(ExtendedBarFill(328, percent), 328 * percent / 100);
}

TEST(GaugeSetters, RangeErrorsNameTheAllowedValuesAndChangeNothing) {
  struct Case {
    const char* name;
    std::int32_t min, max;  // set first (min first)
    bool setMax;            // then this one is set to `value`
    std::int32_t value;
    const char* message;
  };
  // Each message gives the legal range for the setter being called: with a minimum of 10, a
  // maximum must lie in 11..2147483647, and with a maximum of 100, a minimum must lie in
  // -2147483647..99.
  const Case cases[] = {
      {"maximum below minimum", 10, 100, true, 5, "Value must be between 11 and 2147483647"},
      {"minimum above maximum", 0, 100, false, 200, "Value must be between -2147483647 and 99"},
      {"minimum above the lowest maximum", 0, std::numeric_limits<std::int32_t>::min(), false, 5,
       "Value must be between -2147483647 and 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::TComponent owner(nullptr);
    auto* gauge = new TGauge(&owner);
    // Values set while loading skip the range check (see LoadingAcceptsAnInvertedRange), so any
    // pair can be set up here.
    owner.LoadDesignTimeValues([&] {
      gauge->SetMinValue(c.min);
      gauge->SetMaxValue(c.max);
    });
    RecordingSurface surface;
    gauge->Attach(surface);
    try {
      if (c.setMax)
        gauge->SetMaxValue(c.value);
      else
        gauge->SetMinValue(c.value);
      // Reached only if the setter did not throw.
      ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(gauge->MinValue(), c.min);
    EXPECT_EQ(gauge->MaxValue(), c.max);
    // The rejected setter must not repaint; only the paint from Attach is recorded.
    EXPECT_EQ(surface.percents.size(), 1u);  // only the first paint
  }
}

TEST(GaugeSetters, LoadingAcceptsAnInvertedRange) {
  plat::TComponent owner(nullptr);
  auto* gauge = new TGauge(&owner);
  owner.LoadDesignTimeValues([&] {
    gauge->SetMinValue(500);
    gauge->SetMaxValue(50);
  });
  EXPECT_EQ(gauge->MinValue(), 500);
  EXPECT_EQ(gauge->MaxValue(), 50);
  gauge->SetProgress(7);  // below the minimum: raised to it
  EXPECT_EQ(gauge->Progress(), 500);
}

TEST(GaugeSetters, ProgressIsClampedAndBoundsDragIt) {
  WindowGauge w;
  w.gauge->SetProgress(150);
  // Progress is clamped into MinValue..MaxValue, which is 0..100 by default.
  EXPECT_EQ(w.gauge->Progress(), 100);
  w.gauge->SetProgress(-5);
  EXPECT_EQ(w.gauge->Progress(), 0);
  w.gauge->SetProgress(80);
  // Lowering the maximum below the progress pulls the progress down with it: 80 becomes 50.
  w.gauge->SetMaxValue(50);
  EXPECT_EQ(w.gauge->Progress(), 50);
  w.gauge->SetMinValue(20);
  w.gauge->SetProgress(10);
  EXPECT_EQ(w.gauge->Progress(), 20);
  // With min 20, max 50 and progress 20, PercentDone is 0, because the minimum counts as none
  // done.
  EXPECT_EQ(w.gauge->PercentDone(), 0);
}

TEST(GaugeSetters, RepaintOnlyWhenSomethingVisibleChanges) {
  ShownGauge w;
  ASSERT_EQ(w.surface.percents.size(), 1u);
  // Each value is set to what it already is, so nothing visible changes and nothing repaints.
  w.gauge->SetMaxValue(100);
  w.gauge->SetMinValue(0);
  w.gauge->SetProgress(0);
  w.gauge->SetForeColor(plat::clBlue);
  w.gauge->SetKind(gkHorizontalBar);
  EXPECT_EQ(w.surface.percents.size(), 1u) << "unchanged values repaint nothing";
  w.gauge->SetMaxValue(1000);  // a new maximum repaints even at the same percentage
  w.gauge->SetProgress(5);     // 0 % still
  EXPECT_EQ(w.surface.percents.size(), 2u);
  w.gauge->SetBackColor(plat::clYellow);
  w.gauge->SetShowText(false);
  w.gauge->SetBorderStyle(bsNone);
  // Each of the three visible changes repaints once: 2 + 3 = 5.
  EXPECT_EQ(w.surface.percents.size(), 5u);
}

TEST(PacketHandler, ThousandByteTransferRepaintsOncePerWholePercent) {
  ShownGauge w;
  // Drops the paint from Attach so that only the transfer's paints are compared.
  w.surface.percents.clear();
  for (int received = 1; received <= 1000; ++received) {
    // Each call makes the total (1000) the maximum and the bytes received the progress. A repaint
    // follows each new whole percentage, so the 1000 calls yield 101 paints.
    FollowTransfer(*w.gauge, 1000, received);
    if (received == 999) {
      // 999 of 1000 is 99.9 %, shown as 99: the percentage is truncated, not rounded.
      EXPECT_EQ(w.gauge->PercentDone(), 99);
    }
  }
  std::vector<int> expected{0};  // the new maximum
  for (int p = 1; p <= 100; ++p) expected.push_back(p);
  EXPECT_EQ(w.surface.percents, expected);
  EXPECT_EQ(w.gauge->MaxValue(), 1000);
  EXPECT_EQ(w.gauge->Progress(), 1000);
}

TEST(PacketHandler, UnannouncedSizeKeepsTheGaugeEmpty) {
  ShownGauge w;
  // A total of 0 sets the maximum to 0, and the clamp to that maximum holds the progress at 0
  // however many bytes arrive.
  for (int received : {512, 4096, 70000}) FollowTransfer(*w.gauge, 0, received);
  EXPECT_EQ(w.gauge->MaxValue(), 0);
  EXPECT_EQ(w.gauge->Progress(), 0);
  EXPECT_EQ(w.gauge->PercentDone(), 0);
  EXPECT_EQ(w.surface.percents, (std::vector<int>{0, 0}));  // first paint, new maximum
  // The last painted image has no blue pixel, so no bar at all was drawn.
  EXPECT_TRUE(PixelsOf(w.surface.last, kBlue).Empty());
}

TEST(PacketHandler, SizesBeyondThirtyTwoBitsKeepTheirPercentage) {
  WindowGauge w;
  // Neither 5'000'000'000 nor half of it fits 32 bits, yet the percentage still comes out as 50.
  FollowTransfer(*w.gauge, 5'000'000'000LL, 2'500'000'000LL);
  EXPECT_EQ(w.gauge->PercentDone(), 50);
  FollowTransfer(*w.gauge, 5'000'000'000LL, 5'000'000'000LL);
  EXPECT_EQ(w.gauge->PercentDone(), 100);
}

TEST(PacketHandler, NegativeSizeFailsInsideTheEvent) {
  WindowGauge w;
  // A negative total makes FollowTransfer throw EInvalidOperation.
  EXPECT_THROW(FollowTransfer(*w.gauge, -1, 10), EInvalidOperation);
}

}  // namespace
}  // namespace app
