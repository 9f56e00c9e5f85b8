#pragma once

// The serial ports of the machine, for the port selection list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terva::serial {

// Replaces the contents of list with the paths of the serial devices that
// have hardware behind them (USB CDC-ACM, USB-serial adapters, built-in
// UARTs that are present), sorted case-insensitively. When the tty class
// directory cannot be read the list is left as it was.
void ListComPortNames(std::vector<std::string>& list, const std::string& sysfsTtyDir = "/sys/class/tty",
                      const std::string& devDir = "/dev");

// The USB product and manufacturer of a port, such as
// "FT232R USB UART (FTDI)"; empty when the device reports none.
std::string PortDescription(const std::string& devicePath, const std::string& sysfsTtyDir = "/sys/class/tty");

// What stays the same about a reader when it is unplugged and plugged in
// again, perhaps under another device name.
struct PortIdentity {
  // A link that follows the device: its /dev/serial/by-id link, or the path
  // the operator chose when that is a link itself (a udev rule's name, say).
  std::string link;
  // "VID:PID:SERIAL" of its USB device, when that reports a serial number.
  std::string usb;
  bool known() const { return !link.empty() || !usb.empty(); }
  bool operator==(const PortIdentity&) const = default;
};

// Where the machine keeps its devices; tests give folders of their own.
struct DevicePlaces {
  std::string sysfsTtyDir = "/sys/class/tty";
  std::string devDir = "/dev";
  std::string byIdDir = "/dev/serial/by-id";
};

// The identity of the device at devicePath, as far as the machine tells:
// nothing known for a device without a stable link and USB serial number.
PortIdentity StablePortIdentity(const std::string& devicePath, const DevicePlaces& places = {});

// The path to open for the device with that identity when it is there now:
// its link when that leads to a device, else the listed port whose USB device
// has that serial number.
std::optional<std::string> FindPort(const PortIdentity& identity, const DevicePlaces& places = {});

// True when both paths lead to one existing character device.
bool SameDevice(const std::string& a, const std::string& b);

// The identity as one line for the settings file ("" when nothing is known):
// the link, else "usb:" and the USB identity; and back.
std::string PortIdentityText(const PortIdentity& identity);
PortIdentity PortIdentityFromText(std::string_view text);

// Order of port names: ASCII case-insensitive, so ttyACM10 comes before
// ttyACM2; names equal but for case fall back to byte order.
bool PortNameLess(const std::string& a, const std::string& b);

}  // namespace terva::serial
