/*
 * Builds the embedded alpha tree once and wraps it in an asset file server during static
 * initialisation; alphaPageServer hands out that same handler each time.
 */
#include "tolvy/application/app/alpha.hpp"

#include "tolvy/embedded/application_alpha.hpp"
#include "tolvy/internal/assetserver/fileserver.hpp"

namespace tolvy::application {
namespace {

const base::EmbedFS& alphaTree() {
  static const base::EmbedFS tree = embedded::application_alpha();
  return tree;
}

// Made while the program is initialised.
const base::http::HandlerPtr alphaServer = internal::assetserver::NewAssetFileServer(alphaTree());

}  // namespace

base::http::HandlerPtr alphaPageServer() { return alphaServer; }

}  // namespace tolvy::application
