/*
 * Checks the runtime layer under the program: conversion of text to an integer and its error
 * message, the application title and error box text, how the message loop handles an exception
 * thrown by a handler, and the order of loading and destruction for owned components. Each test
 * checks fixed examples directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/component.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/sysutils.h"
#include "support/recording_dialogs.h"

namespace plat {
namespace {

struct IntCase {
  const char* text;
  bool ok;
  std::int32_t value;
};

TEST(StrToInt, FollowsTheRuntimeConversionRules) {
  // Leading blanks pass but a trailing one fails ("  12" gives 12, "12 " is rejected). "097" is
  // decimal 97. "$1F" is hex 31, and "0x10" and "x10" both give 16. "2147483648" is one past the
  // int32 maximum, so it fails.
  const IntCase cases[] = {
      {"097", true, 97},       {"  12", true, 12},        {"-5", true, -5},        {"+7", true, 7},
      {"$1F", true, 31},       {"0x10", true, 16},        {"x10", true, 16},       {"0", true, 0},
      {"300", true, 300},      {"2147483647", true, 2147483647},                  {"-2147483648", true, INT32_MIN},
      {"", false, 0},          {"abc", false, 0},         {"12 ", false, 0},       {"1a", false, 0},
      {"-", false, 0},         {"$", false, 0},           {"2147483648", false, 0}, {" ", false, 0},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto value = TryStrToInt(c.text);
    ASSERT_EQ(value.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*value, c.value);
    }
  }
}

TEST(StrToInt, ErrorNamesTheText) {
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
}

TEST(Application, TitleIsTheProgramNameCutAtTheFirstDotInLowerCase) {
  EXPECT_EQ(TitleFromProgramPath("C:/x/AtualizarVersaoBremtalor.exe"), "Atualizarversaobremtalor");
  EXPECT_EQ(TitleFromProgramPath("/opt/AtualizarVersaoBremtalor"), "Atualizarversaobremtalor");
  // "b.c.d" gives "b": the cut is at the first dot, not the last.
  EXPECT_EQ(TitleFromProgramPath("/a/b.c.d"), "b");
}

TEST(Application, ErrorBoxAddsAFinalDotAfterCharactersAboveDot) {
  // A dot is added when the last character sorts above '.'. Digits do, so "code 00035" gains one.
  // An empty text stays empty.
  EXPECT_EQ(ErrorBoxText("Host not found"), "Host not found.");
  EXPECT_EQ(ErrorBoxText("done."), "done.");
  EXPECT_EQ(ErrorBoxText("ends with -"), "ends with -");  // '-' sorts below '.'
  EXPECT_EQ(ErrorBoxText("code 00035"), "code 00035.");
  EXPECT_EQ(ErrorBoxText(""), "");
}

// The loop ends for good once terminated, so the run gets a process of its own.
TEST(ApplicationDeathTest, ErrorOutOfAMessageHandlerIsShownAndTheLoopGoesOn) {
  // In this style the child runs the test binary again up to this test instead of forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing_support::DialogRecorder dialogs;
        const TargetId target = CreateTarget([](const Message& m) {
          // The first message throws. The second one reaches Terminate and lets Run return only if
          // the loop reports the error and keeps going. The exit code is 0 only when exactly one
          // error was shown, as the title, ": " and the text with its final dot.
          if (m.number == WM_USER + 1) throw Exception("Host not found");
          Terminate();
        });
        PostMessage(target, WM_USER + 1);
        PostMessage(target, WM_USER + 2);
        Application().Run();
        const bool reported = dialogs.shown.errors == std::vector<std::string>{Application().Title + ": Host not found."};
        std::exit(reported ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

class Recorder : public TComponent {
 public:
  Recorder(TComponent* owner, std::vector<std::string>* log) : TComponent(owner), log_(log) {}
  ~Recorder() override { log_->push_back("destroy " + Name); }
  void Set(const std::string& v) { log_->push_back(Name + (Loading() ? " set while loading " : " set ") + v); }

 protected:
  void Loaded() override { log_->push_back("loaded " + Name); }

 private:
  std::vector<std::string>* log_;
};

// Values set inside LoadDesignTimeValues are seen as loading. Loaded then runs for a, then b, and
// last the form. On leaving scope the form logs first, then destroys what it owns newest first.
TEST(Component, DesignTimeValuesThenOneLoadedPerComponentThenOwnerDestroysInReverse) {
  std::vector<std::string> log;
  {
    Recorder form(nullptr, &log);
    form.Name = "form";
    // Owned by form, which deletes it; nothing here deletes a or b.
    auto* a = new Recorder(&form, &log);
    auto* b = new Recorder(&form, &log);
    form.LoadDesignTimeValues([&] {
      // Whole strings: GCC 12 at -O3 warns falsely (-Wrestrict) about
      // assigning these short literals to a string.
      a->Name = std::string("a");
      b->Name = std::string("b");
      a->Set("1");
      b->Set("2");
    });
    EXPECT_EQ(form.FindComponent("b"), b);
    a->Set("3");
  }
  const std::vector<std::string> expected = {
      "a set while loading 1", "b set while loading 2", "loaded a", "loaded b", "loaded form",
      "a set 3",               "destroy form",          "destroy b", "destroy a"};
  EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace plat
