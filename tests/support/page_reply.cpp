/*
 * Drains a page request's task into a PageReply, then uses gtest expectations to check that the
 * task finished and was released twice.
 */
#include "tests/support/page_reply.hpp"

#include <gtest/gtest.h>

namespace tolvy::tests {

PageReply ReadReply(toolkit::URLSchemeTask& task) {
  PageReply reply;
  // Without a response, status and content type keep their defaults.
  if (auto response = task.WaitForResponse()) {
    reply.status = response->StatusCode;
    reply.contentType = response->HeaderField("Content-Type");
  }
  while (auto piece = task.ReadData()) reply.body += *piece;
  EXPECT_TRUE(task.WaitDone());
  reply.state = task.GetState();
  return reply;
}

void ExpectReleasedOnce(toolkit::URLSchemeTask& task) {
  EXPECT_TRUE(task.WaitDeallocated());
  EXPECT_EQ(task.Releases(), 2);
}

}  // namespace tolvy::tests
