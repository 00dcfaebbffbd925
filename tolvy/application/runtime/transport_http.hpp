// The default transport: no socket of its own, one middleware in the asset chain that answers every
// request whose path is exactly "/tolvy/runtime". A call arrives as a JSON body, as query parameters when
// the body is empty, or as a body sent in numbered pieces; the reply is text, JSON or a 422 error.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/application/runtime/body_budget.hpp"
#include "tolvy/application/runtime/body_reader.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/application/runtime/transport.hpp"
#include "tolvy/base/http/handler.hpp"
#include "tolvy/base/slog/logger.hpp"

namespace tolvy::application {

inline constexpr std::string_view kRuntimeEndpoint = "/tolvy/runtime";

// A chunked call that took no piece for kChunkExpiry is forgotten, and so is a completed one's ID; the
// clean-up looks every kChunkCleanupInterval.
inline constexpr std::chrono::seconds kChunkExpiry{30};
inline constexpr std::chrono::seconds kChunkCleanupInterval{10};

class chunkStore;

class HTTPTransport final : public Transport, public TransportHTTPHandler {
 public:
  using Option = std::function<void(HTTPTransport&)>;

  HTTPTransport();
  ~HTTPTransport() override;

  // None: "/tolvy/transport.js" answers with an empty body.
  std::string JSClient() override { return {}; }
  // Keeps processor and starts the clean-up of unfinished chunked calls. Always succeeds.
  base::Error Start(const base::Context& ctx, std::shared_ptr<MessageProcessor> processor) override;
  // Ends the clean-up; a second Stop, or Stop before Start, does nothing. Always succeeds.
  base::Error Stop() override;
  base::http::Middleware Handler() override;

  // Forgets the chunked calls that took no piece for kChunkExpiry at now (what each clean-up tick does).
  void cleanupChunks(std::chrono::steady_clock::time_point now);
  // The number of chunked calls being assembled (completed ones remembered for their repeats not counted).
  size_t pendingChunkedCalls() const;

 private:
  friend Option HTTPTransportWithLogger(std::shared_ptr<base::slog::Logger> logger);
  friend Option httpTransportWithBudget(std::shared_ptr<bodyBudget> budget);

  void handleRuntimeRequest(base::http::ResponseWriter& w, base::http::Request& r);
  void handleChunkedRequest(base::http::ResponseWriter& w, base::http::Request& r, const std::string& chunkID);
  // body is followed by the parser's padding and held by owner; held, when given, is the budget it holds,
  // which a call that waits for its turn keeps.
  void processBody(base::http::ResponseWriter& w, base::http::Request& r, std::shared_ptr<const void> owner,
                   std::string_view body, budgetShare* held);
  struct waitingCall;
  // Queues a call past its window's share, to be answered when its turn comes; refuses it when the queue is
  // full.
  void waitForTurn(base::http::ResponseWriter& w, const base::http::Request& r, RuntimeRequest req, size_t bytes,
                   budgetShare* held);
  void startWaiting(std::shared_ptr<waitingCall> call);
  // Runs the call and writes its answer.
  void runCall(base::http::ResponseWriter& w, const base::Context& ctx, const RuntimeRequest& req);
  void text(base::http::ResponseWriter& w, const std::string& value);
  void json(base::http::ResponseWriter& w, const RuntimeResult& value);
  void httpError(base::http::ResponseWriter& w, const base::Error& err);
  // Refuses a request that the body budget cannot hold: 503 with the reason as text.
  void busy(base::http::ResponseWriter& w);
  // Refuses a call past its window's share of open calls: 503 with the limit as text.
  void refuse(base::http::ResponseWriter& w, const base::Error& reason);

  // Read by every request; a plain pointer, so concurrent calls share no reference count. The processors
  // handed to Start are kept in processors_ for the transport's life.
  std::atomic<MessageProcessor*> messageProcessor_{nullptr};
  std::shared_ptr<base::slog::Logger> logger_;
  std::shared_ptr<chunkStore> chunkStore_;
  // Bytes held for bodies being read and chunked calls not yet run; the process's one budget by default.
  std::shared_ptr<bodyBudget> budget_;
  // Cancels the clean-up task's context; unset before Start and after Stop.
  std::mutex stopLock_;
  base::CancelFunc stopCleanup_;
  std::vector<std::shared_ptr<MessageProcessor>> processors_;
};

using HTTPTransportOption = HTTPTransport::Option;

// Gives the transport the logger for its error lines.
HTTPTransportOption HTTPTransportWithLogger(std::shared_ptr<base::slog::Logger> logger);

// Draws the transport's bodies from budget instead of the process's (for tests that fill it).
HTTPTransportOption httpTransportWithBudget(std::shared_ptr<bodyBudget> budget);

// A transport with the process's default logger, adjusted by each option in order.
std::shared_ptr<HTTPTransport> NewHTTPTransport(std::vector<HTTPTransportOption> options = {});

}  // namespace tolvy::application
