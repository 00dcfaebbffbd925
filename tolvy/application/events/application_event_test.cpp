/*
 * Tests that context accessors return stored values for keys of the right type and fall back for
 * mistyped or missing keys. It also checks that URL writes one timestamped line to standard error
 * for each kind of failure.
 */
#include "tolvy/application/events/application_event.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tolvy::application {
namespace {

TEST(ApplicationEventContextTest, AccessorsTolerateMissingKeysAndOtherTypes) {
  const ApplicationEventContext full(base::JSON{{"openedFiles", {"/a.txt", "/b.txt"}},
                                                {"isDarkMode", true},
                                                {"hasVisibleWindows", true},
                                                {"filename", "/c.txt"},
                                                {"url", "tolvy://open"},
                                                {"extra", 7}});
  EXPECT_EQ(full.OpenedFiles(), (std::vector<std::string>{"/a.txt", "/b.txt"}));
  EXPECT_TRUE(full.IsDarkMode());
  EXPECT_TRUE(full.HasVisibleWindows());
  EXPECT_EQ(full.Filename(), "/c.txt");
  EXPECT_EQ(full.URL(), "tolvy://open");
  EXPECT_EQ(full.Data()["extra"], 7);

  // Every key holds a value of the wrong type; a single number among openedFiles is enough to
  // reject the whole list.
  const ApplicationEventContext wrong(base::JSON{{"openedFiles", {"/a.txt", 3}},
                                                 {"isDarkMode", "yes"},
                                                 {"hasVisibleWindows", 1},
                                                 {"filename", false}});
  EXPECT_EQ(wrong.OpenedFiles(), std::nullopt);
  EXPECT_FALSE(wrong.IsDarkMode());
  EXPECT_FALSE(wrong.HasVisibleWindows());
  EXPECT_EQ(wrong.Filename(), "");

  const ApplicationEventContext none;
  EXPECT_EQ(none.OpenedFiles(), std::nullopt);
  EXPECT_FALSE(none.IsDarkMode());
  EXPECT_TRUE(none.Data().is_object());
  // An array given to the constructor is discarded, leaving an empty object.
  EXPECT_TRUE(ApplicationEventContext(base::JSON::array()).Data().is_object());
}

TEST(ApplicationEventContextTest, AMissingOrNonTextURLIsEmptyAndWrittenToStandardError) {
  struct Case {
    base::JSON data;
    const char* line;
  };
  const Case cases[] = {{base::JSON::object(), "URL not found in event context"},
                        {base::JSON{{"url", 5}}, "URL not a string in event context"}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ApplicationEventContext(c.data).URL(), "");
    const std::string out = ::testing::internal::GetCapturedStderr();
    // The expected output is a timestamp (year/month/day hour:minute:second), a space, the message
    // and a newline; the message is inserted into the pattern unescaped.
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )" + std::string(c.line) + "\n")))
        << out;
  }
  ApplicationEventContext ctx;
  // setURL adds the url key when it is absent, so URL then returns the stored text.
  ctx.setURL("tolvy://set");
  EXPECT_EQ(ctx.URL(), "tolvy://set");
}

}  // namespace
}  // namespace tolvy::application
