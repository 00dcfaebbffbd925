// The runtime's "Alpha" notice page: built in and wrapped in a file server at start-up, served by nothing.
#pragma once

#include "tolvy/base/http/handler.hpp"

namespace tolvy::application {

base::http::HandlerPtr alphaPageServer();

}  // namespace tolvy::application
