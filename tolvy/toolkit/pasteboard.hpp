// The general pasteboard: what the system's copy and paste share between applications. It holds either a
// string, some other content (an image, say) or nothing. The system owns it: each face gives its own (the
// model's on the headless face, which the Driver plays; the display's clipboard on GTK). Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvy::toolkit {

class Pasteboard {
 public:
  // The chosen face's.
  static Pasteboard& General();
  virtual ~Pasteboard() = default;

  // Empties the pasteboard.
  void ClearContents();
  // Puts text on the pasteboard as its string; false, leaving the pasteboard as it was, when the text is
  // not valid UTF-8 (no string can be made of it).
  bool SetString(std::string_view text);
  // The string on the pasteboard, or nothing when it holds none (empty, or only other content).
  std::optional<std::string> String();
  // Puts content that is not text on the pasteboard, replacing what was there.
  void SetNonText(std::string_view type);

  // How many calls reached the pasteboard (for tests).
  int Accesses() const { return accesses_; }

  // The application ends: what it put on the pasteboard is left with the system where it can keep it.
  virtual void ApplicationWillTerminate() {}

 protected:
  Pasteboard() = default;
  // The face's side of the calls above, past their checks.
  virtual void clear() = 0;
  virtual void setString(std::string_view text) = 0;
  virtual std::optional<std::string> string() = 0;
  virtual void setNonText(std::string_view type) = 0;

 private:
  int accesses_ = 0;
};

// The model's own pasteboard, for the headless face.
class ModelPasteboard final : public Pasteboard {
 private:
  void clear() override;
  void setString(std::string_view text) override;
  std::optional<std::string> string() override;
  void setNonText(std::string_view type) override;

  enum class Holds { Nothing, String, Other };
  Holds holds_ = Holds::Nothing;
  std::string string_;
  std::string otherType_;
};

}  // namespace tolvy::toolkit
