/*
 * Checks head injection against a table of documents, and that the relay gives scripts only to the
 * current page and wakes a blocked reader both when a script arrives and when a navigation
 * replaces its page.
 */
#include "tests/browser/host/page_relay.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tolvy::tests::browser {
namespace {

using namespace std::chrono_literals;

TEST(InjectAtHeadTest, TheTagGoesWhereItRunsBeforeThePagesScripts) {
  struct Case {
    std::string html;
    std::string want;
  };
  // Each case injects "T"; want shows where it must land, and a mismatch prints the input
  // document.
  const std::vector<Case> cases{
      {"<!DOCTYPE html><html><head><title>t</title>", "<!DOCTYPE html><html><head>T<title>t</title>"},
      {"<HTML><HEAD lang=en><script>", "<HTML><HEAD lang=en>T<script>"},
      // A header element is not the head.
      {"<!doctype html><body><header>h</header><head>", "<!doctype html><body><header>h</header><head>T"},
      {"<!doctype html><p>no head", "<!doctype html>T<p>no head"},
      {"<p>neither</p>", "T<p>neither</p>"},
      {"", "T"},
      // An unclosed head tag: the tag goes in front rather than inside it.
      {"<head", "T<head"},
  };
  for (const Case& c : cases) EXPECT_EQ(InjectAtHead(c.html, "T"), c.want) << c.html;
}

TEST(PageRelayTest, ScriptsBelongToTheCurrentPageOnly) {
  PageRelay relay;
  // Dropped because no page exists yet, so the first page's queue starts empty below.
  relay.AddScript("before any page");
  const uint64_t first = relay.Navigate("tolvy://localhost/");
  // A zero wait makes Scripts check once and return, so none of these expectations can block.
  EXPECT_EQ(relay.Scripts(first, 0, 0ms), std::vector<std::string>{});
  relay.AddScript("a()");
  relay.AddScript("b()");
  EXPECT_EQ(relay.Scripts(first, 0, 0ms), (std::vector<std::string>{"a()", "b()"}));
  EXPECT_EQ(relay.Scripts(first, 1, 0ms), (std::vector<std::string>{"b()"}));
  // An index past the two queued scripts yields an empty list rather than nullopt, since the page
  // is still current.
  EXPECT_EQ(relay.Scripts(first, 5, 0ms), std::vector<std::string>{});
  EXPECT_EQ(relay.CurrentURL(first), "tolvy://localhost/");

  const uint64_t second = relay.Navigate("tolvy://localhost/next");
  EXPECT_NE(first, second);
  // After the second navigation the first number is stale, so both readers return nullopt for it.
  EXPECT_EQ(relay.Scripts(first, 0, 0ms), std::nullopt);
  EXPECT_EQ(relay.CurrentURL(first), std::nullopt);
  EXPECT_EQ(relay.Scripts(second, 0, 0ms), std::vector<std::string>{});
  // 0 is never a page number, even while a page is current.
  EXPECT_EQ(relay.CurrentURL(0), std::nullopt);
}

TEST(PageRelayConcurrencyTest, AWaitingReaderWakesForAScriptAndForANavigation) {
  PageRelay relay;
  const uint64_t page = relay.Navigate("tolvy://localhost/");
  // Waits far longer than the test may run: only the wake-up ends them.
  std::optional<std::vector<std::string>> got;
  // The reader may start waiting before or after AddScript; either way the predicate finds the
  // script and returns it.
  std::thread reader([&] { got = relay.Scripts(page, 0, 1h); });
  relay.AddScript("x()");
  reader.join();
  EXPECT_EQ(got, (std::vector<std::string>{"x()"}));

  // With one script queued, index 1 would keep waiting; only the navigation ends it, and the stale
  // page then gives nullopt.
  std::thread stale([&] { got = relay.Scripts(page, 1, 1h); });
  relay.Navigate("tolvy://localhost/other");
  stale.join();
  EXPECT_EQ(got, std::nullopt);
}

}  // namespace
}  // namespace tolvy::tests::browser
