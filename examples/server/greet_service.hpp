// The example's one service.
#pragma once

#include <string>

#include "tolvy/application/services/service_declaration.hpp"

class GreetService {
 public:
  // "Hello, <name>!", or "Hello, World!" for an empty name.
  std::string Greet(const std::string& name);
};

// Declared in the global namespace, so pages call it as "main.GreetService.Greet".
TOLVY_SERVICE(GreetService, Greet);
