// Logging from anywhere along a request's way through the asset server: the server puts its logger into
// the request's context, and handlers deeper in the chain log through it.
#pragma once

#include <any>
#include <memory>
#include <string_view>

#include "tolvy/base/context.hpp"
#include "tolvy/base/slog/logger.hpp"

namespace tolvy::internal::assetserver {

// The context key of the server's logger (a std::shared_ptr<base::slog::Logger>).
inline constexpr std::string_view kAssetServerLogger = "assetserver.logger";

// The logger a request's context carries, or null.
std::shared_ptr<base::slog::Logger> loggerFrom(const base::Context& ctx);

template <typename... Args>
void logInfo(const base::Context& ctx, std::string_view msg, const Args&... args) {
  if (auto logger = loggerFrom(ctx)) logger->Info(msg, args...);
}

template <typename... Args>
void logError(const base::Context& ctx, std::string_view msg, const Args&... args) {
  if (auto logger = loggerFrom(ctx)) logger->Error(msg, args...);
}

}  // namespace tolvy::internal::assetserver
