// The headless face: the model is the whole desktop, played by the Driver in tests.
#pragma once

#include <memory>

#include "tolvy/toolkit/integration.hpp"

namespace tolvy::toolkit {

std::unique_ptr<Integration> MakeHeadlessIntegration();

}  // namespace tolvy::toolkit
