/*
 * Serves the files of a tree from the directory holding its shallowest index.html, unless
 * FRONTEND_DEVSERVER_URL names a development server, whose proxy is used instead. The constructor
 * finds that directory once and keeps either a subtree or an error; with an error, every request
 * is answered 500 with its message. A request path maps to a file by stripping the leading slash
 * and cleaning it; a missing file, or a name that breaks the tree's path rule, is a bare 404.
 */
#include "tolvy/internal/assetserver/fileserver.hpp"
#include "tolvy/internal/assetserver/devserver_proxy.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "tolvy/base/embed.hpp"
#include "tolvy/base/http/servecontent.hpp"
#include "tolvy/base/http/sniff.hpp"
#include "tolvy/base/path.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/assetserver/logging.hpp"
#include "tolvy/internal/assetserver/mime.hpp"

namespace tolvy::internal::assetserver {
namespace {

using base::http::Request;
using base::http::ResponseWriter;

constexpr std::string_view kIndexHTML = "index.html";
constexpr std::string_view kHandlingRequest = "[AssetFileServerFS] Handling request";
constexpr std::string_view kUnableToHandle = "[AssetFileServerFS] Unable to handle request";

const base::Error& errFileRequestedWithSlash() {
  // Allocated once and never deleted, so the reference stays valid even while static objects are
  // being destroyed at exit.
  static const auto* err = new base::Error(base::NewError(
      "a file has been requested with a trailing slash, please remove the trailing slash from your request"));
  return *err;
}

const base::Error& errDirRequestedWithoutSlash() {
  static const auto* err = new base::Error(base::NewError(
      "a directory has been requested without a trailing slash, please add a trailing slash to your request"));
  return *err;
}

// Visits every entry below dir depth first, each directory's entries in name order; visit returns false to
// stop. Returns the first error of reading a directory.
template <typename Visit>
base::Error walk(const base::FS& tree, const std::string& dir, Visit& visit, bool& stopped) {
  // A directory that can't be read ends the whole walk with its error; stopped carries visit's
  // stop up through the recursion.
  base::Result<std::vector<base::FileInfo>> entries = tree.ReadDir(dir);
  if (!entries) return entries.Err();
  for (const base::FileInfo& entry : *entries) {
    const std::string path = dir == "." ? entry.name : dir + "/" + entry.name;
    if (!visit(path, entry)) {
      stopped = true;
      return nullptr;
    }
    if (entry.isDir) {
      if (base::Error err = walk(tree, path, visit, stopped)) return err;
      if (stopped) return nullptr;
    }
  }
  return nullptr;
}

template <typename Visit>
base::Error walkTree(const base::FS& tree, Visit visit) {
  bool stopped = false;
  return walk(tree, ".", visit, stopped);
}

// The directory holding the shallowest index.html: "." when the root has one, else the directory of the
// shortest path whose last segment is index.html (the first in walk order among equally short ones).
base::Result<std::string> findPathToFile(const base::FS& tree, std::string_view file) {
  if (base::Result<base::FileInfo> root = tree.Stat(file); root && !root->isDir) return std::string(".");
  std::string best;
  base::Error err = walkTree(tree, [&](const std::string& path, const base::FileInfo& info) {
    // Shortest is by string length with strict less-than, so ties keep the first in walk order:
    // "site/index.html" (15) loses to "x/index.html" (12), giving "x".
    if (!info.isDir && info.name == file && (best.empty() || path.size() < best.size())) best = path;
    return true;
  });
  if (err) return err;
  // Wrapping ErrNotExist with %w lets the constructor tell "no index.html" apart from a read
  // error.
  if (best.empty()) return base::Errorf("%s: %w", file, base::ErrNotExist());
  return base::PathDir(best);
}

// The directory an embedded tree most likely meant to hold the assets: the first one, in walk order, with
// more than one entry, else the last directory visited.
std::string findEmbedRootPath(const base::FS& tree) {
  std::string found = ".";
  base::Result<std::vector<base::FileInfo>> rootEntries = tree.ReadDir(".");
  // A root with more than one entry is taken as the asset root itself.
  if (rootEntries && rootEntries->size() > 1) return found;
  (void)walkTree(tree, [&](const std::string& path, const base::FileInfo& info) {
    if (!info.isDir) return true;
    found = path;
    base::Result<std::vector<base::FileInfo>> entries = tree.ReadDir(path);
    // Root holding only "frontend", which holds only "dist", which holds "a.js" and "b.css": the
    // walk visits "frontend" (one entry, go on), then "frontend/dist" (two, stop), giving
    // "frontend/dist". Walk errors are ignored.
    return !(entries && entries->size() > 1);
  });
  return found;
}

class assetFileServer final : public base::http::Handler {
 public:
  explicit assetFileServer(const base::FS& tree) {
    base::Result<std::string> dir = findPathToFile(tree, kIndexHTML);
    if (dir) {
      base::Result<std::shared_ptr<const base::FS>> sub = tree.Sub(base::CleanPath(*dir));
      if (sub) {
        fs_ = *sub;
      } else {
        err_ = sub.Err();
      }
      return;
    }
    if (!base::Is(dir.Err(), base::ErrNotExist())) {
      err_ = dir.Err();
      return;
    }
    std::string text = "no `index.html` could be found in your Assets fs.FS";
    // The hint naming a likely directory is added only for embedded trees.
    if (dynamic_cast<const base::EmbedFS*>(&tree) != nullptr) {
      text += base::Sprintf(", please make sure the embedded directory '%s' is correct and contains your assets",
                            findEmbedRootPath(tree));
    }
    err_ = base::NewError(std::move(text));
  }

  void ServeHTTP(ResponseWriter& w, Request& r) override {
    const std::string& url = r.URL.Path;
    if (err_) return fail(w, r, err_);
    std::string_view name = url;
    if (name.starts_with('/')) name.remove_prefix(1);
    const std::string filename = base::CleanPath(name);
    logInfo(r.Context(), kHandlingRequest, "url", url, "file", filename);
    base::Error err = serveFile(w, r, filename);
    if (!err) return;
    // A name that breaks the tree's path rule ("../x") names nothing in the tree.
    if (base::Is(err, base::ErrNotExist()) || base::Is(err, base::ErrInvalid())) {
      w.WriteHeader(base::http::kStatusNotFound);
      return;
    }
    fail(w, r, err);
  }

 private:
  void fail(ResponseWriter& w, Request& r, const base::Error& err) {
    logError(r.Context(), kUnableToHandle, "url", r.URL.Path, "err", err);
    base::http::Error(w, err.Message(), base::http::kStatusInternalServerError);
  }

  base::Error serveFile(ResponseWriter& w, Request& r, std::string filename) {
    base::Result<base::File> file = fs_->Open(filename);
    // An extensionless name that doesn't open is retried with ".html": "/about" serves
    // "about.html".
    if (!file && base::PathExt(filename).empty()) {
      filename += ".html";
      file = fs_->Open(filename);
    }
    if (!file) return file.Err();

    const std::string& url = r.URL.Path;
    // "/about/" cleans to "about", opens "about.html", and is then refused as a file asked for
    // with a trailing slash, which fail answers 500.
    const bool directoryRequest = url.empty() || url.ends_with('/');
    if (file->Stat().isDir) {
      if (!directoryRequest) return errDirRequestedWithoutSlash();
      filename = base::JoinPath(filename, kIndexHTML);
      file = fs_->Open(filename);
      if (!file) return file.Err();
      // A directory named index.html counts as missing, so the request becomes a 404.
      if (file->Stat().isDir) return base::MakePathError("open", filename, base::ErrNotExist());
    } else if (directoryRequest) {
      return errFileRequestedWithSlash();
    }

    const std::string_view data = file->Data();
    base::http::Header& header = w.Header();
    // A Content-Type the handler already set is kept; otherwise it is chosen from the name and the
    // first kSniffLen bytes.
    if (header.Get("Content-Type").empty()) {
      header.Set("Content-Type", GetMimetype(filename, data.substr(0, base::http::kSniffLen)));
    }
    base::http::ServeContent(w, r, base::PathBase(filename), file->Stat().modTime, data);
    return nullptr;
  }

  std::shared_ptr<const base::FS> fs_;
  base::Error err_;
};

}  // namespace

base::http::HandlerPtr newAssetFileServerFS(const base::FS& tree) { return std::make_shared<assetFileServer>(tree); }

base::http::HandlerPtr NewAssetFileServer(const base::FS& tree) {
  // During front-end development the pages come from the development server named by
  // FRONTEND_DEVSERVER_URL.
  if (base::http::HandlerPtr proxy = devServerHandlerFromEnvironment()) return proxy;
  return newAssetFileServerFS(tree);
}

}  // namespace tolvy::internal::assetserver
