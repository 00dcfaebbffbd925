// Reading a page request's reply as the page sees it, for scenarios that drive a window's web view.
#pragma once

#include <string>

#include "tolvy/toolkit/url_scheme_task.hpp"

namespace tolvy::tests {

struct PageReply {
  int status = 0;
  std::string contentType;
  std::string body;
  toolkit::URLSchemeTask::State state = toolkit::URLSchemeTask::State::Started;
};

// Waits for the reply and reads its body piece by piece until the task ends.
PageReply ReadReply(toolkit::URLSchemeTask& task);

// Checks that the task went back once from each of its two holders: the web view and the back end.
void ExpectReleasedOnce(toolkit::URLSchemeTask& task);

}  // namespace tolvy::tests
