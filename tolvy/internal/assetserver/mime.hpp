// The MIME type of a served file: from its extension when the table knows it, otherwise sniffed from its
// first bytes once per file name.
#pragma once

#include <string>
#include <string_view>

namespace tolvy::internal::assetserver {

// The type of the file named filename whose content starts with data: the table's type for the extension
// (case-sensitive), else the type sniffed the first time this exact name was seen, which then holds for
// the rest of the process. Never empty.
std::string GetMimetype(std::string_view filename, std::string_view data);

// The table's type for ext (".js"), or "" when the table has none.
std::string_view mimeTypeByExt(std::string_view ext);

}  // namespace tolvy::internal::assetserver
