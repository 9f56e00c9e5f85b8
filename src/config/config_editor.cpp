/*
 * Holds one ReaderConfig, a caption flag per LED, the loading flag and a list of listeners. Each
 * mutating method either passes config_ (and loading_, where the rule takes it) to the config::
 * rule of the same name, or sets a field directly. It then calls changed, which calls every
 * listener. Whole-configuration loads, through replace and ApplyConfigRecord, go through loaded
 * instead, which also recomputes all four caption flags before notifying.
 */
#include "config/config_editor.h"

#include "protocol/operator.h"

namespace terva::config {

ConfigEditor::ConfigEditor() { applyPageDefaults(); }

int ConfigEditor::addListener(Listener listener) {
  // Ids start at 1 and only increase, so a removed id is not handed out again and removeListener
  // cannot remove a listener added later.
  const int id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void ConfigEditor::removeListener(int id) {
  // An unknown or already removed id matches nothing and changes nothing.
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void ConfigEditor::changed() {
  // A copy: a listener may add or remove listeners.
  const auto listeners = listeners_;
  for (const auto& l : listeners) l.second();
}

void ConfigEditor::replace(const ReaderConfig& c) {
  config_ = c;
  loaded();
}

void ConfigEditor::loaded() {
  // After a load, every panel's caption follows its new colour. color1Click updates only the panel
  // that was picked.
  for (Led which : {Led::Idle, Led::RedGreen, Led::Red, Led::Green})
    captionBlack_[static_cast<std::size_t>(which)] = captionBlack(ledColour(config_, which));
  changed();
}

void ConfigEditor::applyPageDefaults() {
  config_.wiegandType = 0;
  config_.readingMode = 0;
  config_.bitShift = 0;
  config_.pulseTenths = kPulseTenthsMin;
  config_.significantBits = kMaxIdBits;
  config_.maxIdBits = kMaxIdBits;
  config::FillCardFormat(config_);
  config::FillRazr(config_);
  changed();
}

void ConfigEditor::ComboBox4Change(int mode) {
  config::ComboBox4Change(config_, mode, loading_);
  changed();
}

void ConfigEditor::toggleCardFormat(int index) {
  config::toggleCardFormat(config_, index, loading_);
  changed();
}

void ConfigEditor::ComboBox2Change(bool userWidth) {
  config::ComboBox2Change(config_, userWidth);
  changed();
}

void ConfigEditor::ComboBox3Change(int wiegandType) {
  config::ComboBox3Change(config_, wiegandType);
  changed();
}

void ConfigEditor::SpinEdit1Change(int width) {
  config::SpinEdit1Change(config_, width);
  changed();
}

void ConfigEditor::SpinEdit2Change(int blockNumber) {
  config::SpinEdit2Change(config_, blockNumber);
  changed();
}

void ConfigEditor::SpinEdit3Change(int bitShift) {
  config::SpinEdit3Change(config_, bitShift, loading_);
  changed();
}

void ConfigEditor::SpinEdit4Change(int significantBits) {
  config::SpinEdit4Change(config_, significantBits, loading_);
  changed();
}

void ConfigEditor::SpinEdit5Change(int blockOffset) {
  config::SpinEdit5Change(config_, blockOffset, loading_);
  changed();
}

void ConfigEditor::SpinEdit6Change(int blockByteCount) {
  config::SpinEdit6Change(config_, blockByteCount, loading_);
  changed();
}

void ConfigEditor::setReverseByteOrder(bool reversed) {
  config_.reverseByteOrder = reversed;
  changed();
}

bool ConfigEditor::setBlockAccessCode(std::string_view text) {
  auto code = accessCodeFromText(text);
  // A refused text leaves config_ unchanged and calls no listener.
  if (!code) return false;
  config_.blockAccessCode = std::move(*code);
  changed();
  return true;
}

void ConfigEditor::fillAccessCode() {
  config_.blockAccessCode = filledAccessCode(config_.blockAccessCode);
  changed();
}

void ConfigEditor::setPulseSeconds(double seconds) {
  config::setPulseSeconds(config_, seconds);
  changed();
}

void ConfigEditor::setZoneTicked(int zone, bool ticked) {
  config::setZoneTicked(config_.zoneMask, zone, ticked);
  changed();
}

void ConfigEditor::setZoneMask(std::uint64_t mask) {
  config_.zoneMask = mask;
  changed();
}

bool ConfigEditor::color1Click(Led which, ColourDialog& dialog) {
  const auto picked = dialog.pickColour(toColorRef(ledColour(config_, which)));
  // A cancelled dialog returns false without changing the configuration or notifying anyone.
  if (!picked) return false;
  setPickedColour(config_, which, fromColorRef(*picked));
  captionBlack_[static_cast<std::size_t>(which)] = captionBlack(ledColour(config_, which));
  changed();
  return true;
}

bool ConfigEditor::ApplyConfigRecord(const ConfigItems& items) {
  std::optional<ReaderConfig> decoded;
  {
    // The guard sets loading_ only for the decode, so the rules skipped while loading stay skipped
    // there. Because its scope ends before loaded, the previous value is restored and listeners do
    // not see loading set by this call.
    Loading guard(*this);
    decoded = decodeConfigRecord(config_, items);
  }
  // decodeConfigRecord works on a copy of config_, so a refused record leaves the editor exactly
  // as it was.
  if (!decoded) return false;
  config_ = *decoded;
  loaded();
  return true;
}

}  // namespace terva::config
