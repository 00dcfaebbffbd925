/*
 * Builds the greeting, using "World" when the name is empty.
 */
#include "examples/server/greet_service.hpp"

std::string GreetService::Greet(const std::string& name) { return "Hello, " + (name.empty() ? "World" : name) + "!"; }
