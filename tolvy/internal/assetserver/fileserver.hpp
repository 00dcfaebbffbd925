// The asset handler over a read-only file tree (the front end built into the executable, or a directory):
// the tree is narrowed to the directory that holds index.html, extension-less paths find their ".html"
// file, and directories serve their index.html.
#pragma once

#include "tolvy/base/fs.hpp"
#include "tolvy/base/http/handler.hpp"

namespace tolvy::internal::assetserver {

// The asset handler for tree. Problems with the tree (no index.html anywhere) do not fail here: every
// request is then answered 500 with the problem's text.
base::http::HandlerPtr NewAssetFileServer(const base::FS& tree);

// The file-tree server itself.
base::http::HandlerPtr newAssetFileServerFS(const base::FS& tree);

}  // namespace tolvy::internal::assetserver
