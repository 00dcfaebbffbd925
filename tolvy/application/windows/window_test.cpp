// The operations of Window that return the window, so that calls chain, are exactly these; every other
// operation returns nothing or the value it reads. Checked when this file compiles.
#include "tolvy/application/windows/window.hpp"

#include <type_traits>

namespace tolvy::application {
namespace {

// An undefined primary template: a pointer that matches no specialization, such as to a const or
// noexcept member function, makes this file fail to compile rather than count as not chaining.
template <typename>
struct returnOf;
// Peels the return type off a pointer to a non-const member function of any class and argument
// list.
template <typename R, typename C, typename... A>
struct returnOf<R (C::*)(A...)> {
  using type = R;
};
// True only when the return type is exactly Window::Ptr; an operation returning Window& or a raw
// pointer counts as not chaining.
template <auto Operation>
constexpr bool chains = std::is_same_v<typename returnOf<decltype(Operation)>::type, Window::Ptr>;

// Each of these must return Window::Ptr; changing any of them to return void or another type
// breaks the build here.
static_assert(chains<&Window::SetTitle> && chains<&Window::SetSize> && chains<&Window::SetAlwaysOnTop> &&
              chains<&Window::Show> && chains<&Window::Hide> && chains<&Window::SetURL> && chains<&Window::SetZoom> &&
              chains<&Window::SetResizable> && chains<&Window::SetContentProtection> && chains<&Window::SetMinSize> &&
              chains<&Window::SetMaxSize> && chains<&Window::Fullscreen> && chains<&Window::SetMinimiseButtonState> &&
              chains<&Window::SetMaximiseButtonState> && chains<&Window::SetCloseButtonState> &&
              chains<&Window::SetFullscreenButtonState> && chains<&Window::SetBackgroundColour> &&
              chains<&Window::SetScreen> && chains<&Window::SetRelativePosition> && chains<&Window::ZoomReset> &&
              chains<&Window::SetHTML> && chains<&Window::Minimise> && chains<&Window::Maximise> &&
              chains<&Window::SetFrameless> && chains<&Window::SetIgnoreMouseEvents>);

// Each of these must return something other than Window::Ptr; if one starts returning the window,
// this assertion fails and its name must move to the list above.
static_assert(!chains<&Window::Center> && !chains<&Window::Focus> && !chains<&Window::Restore> &&
              !chains<&Window::UnMaximise> && !chains<&Window::UnMinimise> && !chains<&Window::UnFullscreen> &&
              !chains<&Window::ToggleFullscreen> && !chains<&Window::ToggleMaximise> &&
              !chains<&Window::ToggleFrameless> && !chains<&Window::SetBounds> && !chains<&Window::SetPosition> &&
              !chains<&Window::SetEnabled> && !chains<&Window::Zoom> && !chains<&Window::ZoomIn> &&
              !chains<&Window::ZoomOut> && !chains<&Window::Flash> && !chains<&Window::Reload> &&
              !chains<&Window::SetMenu> && !chains<&Window::AttachModal> && !chains<&Window::DisableSizeConstraints> &&
              !chains<&Window::EnableSizeConstraints> && !chains<&Window::OpenDevTools> &&
              !chains<&Window::SnapAssist> && !chains<&Window::ToggleMenuBar>);

}  // namespace
}  // namespace tolvy::application
