#include "ident/output_choice.h"

namespace terva::ident {

namespace {
const char* const kWhereTypingWorks =
    " Набор работает в сеансах X11, в Wayland-сеансах sway, Hyprland, labwc, Wayfire, river и niri "
    "(виртуальная клавиатура) и в GNOME и KDE Plasma (портал удалённого рабочего стола, рабочий стол "
    "один раз спрашивает разрешение). Идентификатор по-прежнему можно помещать в буфер обмена.";
}  // namespace

const char* const kClipboardWhileActiveNotice =
    "Этот сеанс Wayland не даёт программам задавать буфер обмена, пока их окно неактивно (нет ни "
    "протокола data-control, ни буфера обмена портала): идентификатор попадает в буфер обмена, "
    "только пока окно программы активно.";

KeystrokeWay chooseKeystrokeWay(const SessionOffers& offers) {
  if (offers.wayland) {
    if (offers.virtualKeyboard) return KeystrokeWay::VirtualKeyboard;
    if (offers.portalKeyboard) return KeystrokeWay::Portal;
    if (offers.x11) return KeystrokeWay::XWayland;
    return KeystrokeWay::None;
  }
  if (offers.x11) return KeystrokeWay::X11;
  if (offers.portalKeyboard) return KeystrokeWay::Portal;
  return KeystrokeWay::None;
}

ClipboardWay chooseClipboardWay(const SessionOffers& offers) {
  if (!offers.wayland) return ClipboardWay::Toolkit;
  if (offers.dataControl) return ClipboardWay::DataControl;
  if (offers.portalKeyboard && offers.portalClipboard) return ClipboardWay::Portal;
  return ClipboardWay::ToolkitWhileActive;
}

std::string noKeystrokeWayReason(const SessionOffers& offers) {
  const char* what = offers.wayland
                         ? "Имитация набора на клавиатуре недоступна: этот сеанс Wayland не даёт программам "
                           "набирать текст (нет ни виртуальной клавиатуры, ни портала удалённого рабочего "
                           "стола, ни XWayland)."
                         : "Имитация набора на клавиатуре недоступна: нет подключения ни к X-серверу "
                           "(DISPLAY), ни к композитору Wayland.";
  return std::string(what) + kWhereTypingWorks;
}

}  // namespace terva::ident
