// The general pasteboard: what the system's copy and paste share between applications. It holds either a
// string, some other content (an image, say) or nothing. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvy::toolkit {

class Pasteboard {
 public:
  static Pasteboard& General();

  // Empties the pasteboard.
  void ClearContents();
  // Puts text on the pasteboard as its string; false, leaving the pasteboard as it was, when the text is
  // not valid UTF-8 (no string can be made of it).
  bool SetString(std::string_view text);
  // The string on the pasteboard, or nothing when it holds none (empty, or only other content).
  std::optional<std::string> String() const;
  // Puts content that is not text on the pasteboard, replacing what was there.
  void SetNonText(std::string_view type);

  // How many calls reached the pasteboard (for tests).
  int Accesses() const { return accesses_; }

 private:
  Pasteboard() = default;
  enum class Holds { Nothing, String, Other };
  Holds holds_ = Holds::Nothing;
  std::string string_;
  std::string otherType_;
  mutable int accesses_ = 0;
};

}  // namespace tolvy::toolkit
