/*
 * Finds the server's logger in a request's context; yields null when the key is absent or holds a
 * different type.
 */
#include "tolvy/internal/assetserver/logging.hpp"

namespace tolvy::internal::assetserver {

std::shared_ptr<base::slog::Logger> loggerFrom(const base::Context& ctx) {
  const std::any value = ctx.Value(kAssetServerLogger);
  const auto* logger = std::any_cast<std::shared_ptr<base::slog::Logger>>(&value);
  return logger ? *logger : nullptr;
}

}  // namespace tolvy::internal::assetserver
