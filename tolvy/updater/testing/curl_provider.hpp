// A release provider over HTTP with libcurl: Check reads a JSON feed (a release record as the update events
// carry it, or an empty body for no update); Download streams the address in the release's
// metadata "url" into the updater's writer. Progress and cancellation go through curl's transfer callback,
// and redirects are followed to http and https only.
#pragma once

#include <memory>
#include <string>

#include "tolvy/base/json.hpp"
#include "tolvy/base/result.hpp"
#include "tolvy/updater/updater.hpp"

namespace tolvy::updater::testing {

class CurlProvider final : public Provider {
 public:
  CurlProvider(std::string name, std::string feedURL);

  base::Result<std::shared_ptr<Release>> Check(const base::Context& ctx, const CheckRequest& req) override;
  base::Error Download(const base::Context& ctx, const Release& release, Writer& w,
                       const ProgressFunc& progress) override;
  std::string Name() const override { return name_; }

 private:
  std::string name_;
  std::string feedURL_;
};

// A release record from its JSON form (bytes as padded Base64).
base::Result<std::shared_ptr<Release>> ReleaseFromJSON(const base::JSON& j);

}  // namespace tolvy::updater::testing
