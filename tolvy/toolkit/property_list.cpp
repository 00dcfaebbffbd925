/*
 * Parses property-list XML with expat into a flat map. The parser tracks the element depth, the
 * last key, the text of the current element and any array being read, and stores a value when its
 * element closes. Only the entries of a top dict directly under plist are kept. ReadPropertyList
 * rejects files over the size cap before parsing.
 */
#include "tolvy/toolkit/property_list.hpp"

#include <expat.h>

#include <fstream>
#include <optional>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::toolkit {
namespace {

// 1 MiB (1048576 bytes) caps both the file size and the text gathered for one element.
constexpr size_t kMaxFile = 1 << 20;

struct parser {
  int depth = 0;           // element depth; 1 is <plist>, 2 the top dict, 3 its entries
  bool sawRoot = false;
  bool sawDict = false;
  std::string text;
  std::string key;
  std::optional<std::vector<std::string>> array;  // an array of the top dict being read
  bool arrayValid = true;
  PropertyList out;
  std::string error;

  void start(std::string_view name) {
    ++depth;
    text.clear();
    if (depth == 1) {
      sawRoot = name == "plist";
      if (!sawRoot) error = "root element is not plist";
    } else if (depth == 2 && name == "dict") {
      sawDict = true;
    } else if (depth == 3 && name == "array") {
      array.emplace();
      arrayValid = true;
    } else if (depth == 4 && array && name != "string") {
      arrayValid = false;
    }
  }

  void end(std::string_view name) {
    if (depth == 3 && sawDict) {
      if (name == "key") {
        key = text;
      } else if (name == "string") {
        // A repeated key takes the later value, since operator[] overwrites it.
        out[key] = text;
      } else if (name == "true" || name == "false") {
        out[key] = name == "true";
      } else if (name == "integer") {
        // stoll throws on text that is not a number or is out of range; such an integer is
        // skipped, and the key keeps any earlier value.
        try {
          out[key] = std::stoll(text);
        } catch (...) {
        }
      } else if (name == "array") {
        if (array && arrayValid) out[key] = std::move(*array);
        array.reset();
      }
    } else if (depth == 4 && array && name == "string") {
      array->push_back(text);
    }
    text.clear();
    --depth;
  }
};

}  // namespace

base::Result<PropertyList> ParsePropertyList(std::string_view xml) {
  parser p;
  XML_Parser x = XML_ParserCreate("UTF-8");
  if (x == nullptr) return base::NewError("plist: out of memory");
  XML_SetUserData(x, &p);
  XML_SetElementHandler(
      x, [](void* d, const XML_Char* name, const XML_Char**) { static_cast<parser*>(d)->start(name); },
      [](void* d, const XML_Char* name) { static_cast<parser*>(d)->end(name); });
  XML_SetCharacterDataHandler(x, [](void* d, const XML_Char* s, int n) {
    auto* pp = static_cast<parser*>(d);
    // Text is only appended while the total stays within kMaxFile; chunks past that point are
    // dropped.
    if (pp->text.size() + static_cast<size_t>(n) <= kMaxFile) pp->text.append(s, static_cast<size_t>(n));
  });
  const bool ok = XML_Parse(x, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  // The error text is copied before the parser is freed.
  std::string xmlError = ok ? "" : XML_ErrorString(XML_GetErrorCode(x));
  XML_ParserFree(x);
  if (!ok) return base::Errorf("plist: %s", xmlError);
  if (!p.error.empty()) return base::Errorf("plist: %s", p.error);
  if (!p.sawRoot || !p.sawDict) return base::NewError("plist: no top-level dict");
  return std::move(p.out);
}

base::Result<PropertyList> ReadPropertyList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Errorf("plist: cannot read %s", path);
  // Reading one byte more than the cap tells the two cases apart: a 1048576-byte file passes,
  // while a 1048577-byte file is rejected.
  std::string data(kMaxFile + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  if (data.size() > kMaxFile) return base::Errorf("plist: %s is too large", path);
  return ParsePropertyList(data);
}

std::string PropertyString(const PropertyList& plist, std::string_view key) {
  auto it = plist.find(key);
  if (it == plist.end()) return "";
  // A key whose value is not text gives "", the same as a missing key.
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return "";
}

}  // namespace tolvy::toolkit
