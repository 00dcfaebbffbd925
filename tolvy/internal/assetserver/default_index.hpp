// The built-in pages shown in place of a missing index.html.
#pragma once

#include <string_view>

namespace tolvy::internal::assetserver {

// The page for an "accept-language" value: its first two characters pick the page ("zh-CN,zh;q=0.9" ->
// Chinese, "en-US" -> English; letter case counts), a value shorter than two characters means "en", and a
// language without a page gets the text "index.html not found". Valid for the life of the process.
std::string_view defaultIndexHTML(std::string_view language);

}  // namespace tolvy::internal::assetserver
