/*
 * Checks where the shim block lands for pages with and without a doctype, that disabled, empty and
 * already-injected pages pass through unchanged, and the outer shape of the built-in script.
 */
#include "tolvy/application/events/inline_event_shim.hpp"

#include <gtest/gtest.h>

namespace tolvy::application {
namespace {

// Rebuilds the expected block from the same script text, so the tests pin the exact wrapper and
// newlines around it.
std::string block() { return "<script data-tolvy-inline-event-shim>\n" + std::string(inlineEventShimJS()) + "\n</script>\n"; }

TEST(InlineEventShimTest, TheBlockGoesRightAfterTheDoctypeOrAtTheStart) {
  struct Case {
    std::string html;
    std::string want;
  };
  // The second case has leading spaces and a lower-case doctype; its own "\n" after ">" stays
  // after the block, so the expected page shows two newlines around the block.
  const std::vector<Case> cases{
      {"<!DOCTYPE html><html></html>", "<!DOCTYPE html>\n" + block() + "<html></html>"},
      {"  <!doctype HTML>\n<p>x</p>", "  <!doctype HTML>\n" + block() + "\n<p>x</p>"},
      {"<html><body>no doctype</body></html>", block() + "<html><body>no doctype</body></html>"},
      {"<!DoCtYpE html", block() + "<!DoCtYpE html"},  // a doctype without its ">"
  };
  for (const Case& c : cases) EXPECT_EQ(maybeInjectInlineEventShim(c.html, true), c.want) << c.html;
}

TEST(InlineEventShimTest, NothingChangesWhenNotAllowedEmptyOrAlreadyInjected) {
  const std::string html = "<!DOCTYPE html><p>page</p>";
  EXPECT_EQ(maybeInjectInlineEventShim(html, false), html);
  EXPECT_EQ(maybeInjectInlineEventShim("", true), "");
  // Injecting the result a second time must change nothing.
  const std::string once = maybeInjectInlineEventShim(html, true);
  EXPECT_EQ(maybeInjectInlineEventShim(once, true), once);
  // find equal to rfind means the marker occurs exactly once.
  EXPECT_EQ(once.find("data-tolvy-inline-event-shim"), once.rfind("data-tolvy-inline-event-shim"));
}

TEST(InlineEventShimTest, TheShimIsTheBuiltInScript) {
  const std::string_view js = inlineEventShimJS();
  // Only the outer shape and one event name are checked, not the whole script.
  EXPECT_TRUE(js.starts_with("(function () {"));
  EXPECT_TRUE(js.ends_with("})();"));
  EXPECT_NE(js.find("tolvy:runtime:ready"), std::string_view::npos);
}

}  // namespace
}  // namespace tolvy::application
