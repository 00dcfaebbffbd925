// Names of C++ types as the bindings know them, read at compile time from the compiler's own spelling of a
// function template's signature: "ns::inner::GreetService" becomes the package path "ns.inner" and the
// type name "GreetService"; a type of the global namespace is in package "main".
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvy::application::detail {

template <typename T>
constexpr std::string_view signatureOf() {
  return __PRETTY_FUNCTION__;
}

// The text between "T = " and the end of the template-argument list of the signature, for compilers
// that write "[with T = X; ...]" and those that write "[T = X]".
constexpr std::string_view spelledType(std::string_view signature) {
  constexpr std::string_view marker = "T = ";
  const size_t start = signature.find(marker);
  if (start == std::string_view::npos) return {};
  std::string_view rest = signature.substr(start + marker.size());
  int depth = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '<' || c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == '>' || c == ')' || c == '}' || (c == ']' && depth > 0)) {
      --depth;
    } else if (depth == 0 && (c == ';' || c == ']')) {
      return rest.substr(0, i);
    }
  }
  return rest;
}

// The C++ spelling of T: "ns::GreetService", "int", "std::vector<int>".
template <typename T>
constexpr std::string_view cppTypeName() {
  return spelledType(signatureOf<T>());
}

// Where the enclosing scope ends: the last "::" outside template arguments and parentheses.
constexpr size_t scopeEnd(std::string_view name) {
  int depth = 0;
  size_t last = std::string_view::npos;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == '>' || c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (depth == 0 && c == ':' && name[i + 1] == ':') {
      last = i;
      ++i;
    }
  }
  return last;
}

// The type's own name, without its scope: "GreetService", "Box<int>".
constexpr std::string_view unqualifiedName(std::string_view name) {
  const size_t end = scopeEnd(name);
  return end == std::string_view::npos ? name : name.substr(end + 2);
}

constexpr bool isAnonymousScope(std::string_view part) {
  return part == "{anonymous}" || part == "(anonymous namespace)";
}

// Writes the package path of a qualified name into out (when given) and returns its length. Anonymous
// namespaces are left out: a type keeps the package of the namespace around them.
constexpr size_t writePackagePath(std::string_view name, char* out) {
  const size_t end = scopeEnd(name);
  std::string_view scope = end == std::string_view::npos ? std::string_view{} : name.substr(0, end);
  size_t length = 0;
  auto put = [&](std::string_view text) {
    for (char c : text) {
      if (out != nullptr) out[length] = c;
      ++length;
    }
  };
  while (!scope.empty()) {
    const size_t split = scope.find("::");
    const std::string_view part = scope.substr(0, split);
    if (!part.empty() && !isAnonymousScope(part)) {
      if (length > 0) put(".");
      put(part);
    }
    if (split == std::string_view::npos) break;
    scope.remove_prefix(split + 2);
  }
  if (length == 0) put("main");
  return length;
}

template <typename T>
constexpr auto packagePathStorage() {
  constexpr std::string_view name = cppTypeName<T>();
  std::array<char, writePackagePath(name, nullptr)> out{};
  writePackagePath(name, out.data());
  return out;
}

template <typename T>
inline constexpr auto kPackagePath = packagePathStorage<T>();

// The package path of T's type: its namespaces joined by ".", or "main" for the global namespace.
template <typename T>
constexpr std::string_view packagePath() {
  return std::string_view(kPackagePath<T>.data(), kPackagePath<T>.size());
}

// T's name without its namespaces.
template <typename T>
constexpr std::string_view typeName() {
  return unqualifiedName(cppTypeName<T>());
}

// "package.Name".
std::string qualifiedName(std::string_view packagePath, std::string_view typeName);

template <typename T>
std::string qualifiedTypeName() {
  return qualifiedName(packagePath<T>(), typeName<T>());
}

}  // namespace tolvy::application::detail
