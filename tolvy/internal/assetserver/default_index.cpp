/*
 * Builds the name of the embedded page from the first two characters of the language, so "en-US"
 * gives "index.en.html", and reads it from the embedded defaults, which are opened once and never
 * freed.
 */
#include "tolvy/internal/assetserver/default_index.hpp"

#include <string>

#include "tolvy/embedded/assetserver_defaults.hpp"

namespace tolvy::internal::assetserver {

std::string_view defaultIndexHTML(std::string_view language) {
  if (language.size() < 2) language = "en";
  std::string name = "index.";
  name += language.substr(0, 2);
  name += ".html";
  static const auto* const pages = new base::EmbedFS(embedded::assetserver_defaults());
  base::Result<std::string_view> page = pages->ReadFile(name);
  return page ? *page : std::string_view("index.html not found");
}

}  // namespace tolvy::internal::assetserver
