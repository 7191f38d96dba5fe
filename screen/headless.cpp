// The scripted backend of the tests.
#include "screen/headless.h"

void HeadlessBackend::PushKeys(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    Item item;
    item.key.push_back(static_cast<std::uint8_t>(bytes[i]));
    if (bytes[i] == '\0' && i + 1 < bytes.size()) {
      item.key.push_back(static_cast<std::uint8_t>(bytes[++i]));
    }
    script_.push_back(std::move(item));
  }
}

void HeadlessBackend::PushMouse(const MouseEvent& event) {
  Item item;
  item.mouse = event;
  script_.push_back(std::move(item));
}

std::size_t HeadlessBackend::KeysLeft() const {
  std::size_t n = 0;
  for (const Item& item : script_) n += item.key.size();
  return n;
}

bool HeadlessBackend::Poll(int, std::vector<std::uint8_t>* keys, std::vector<MouseEvent>* mice) {
  if (script_.empty()) return false;
  const Item& item = script_.front();
  if (item.key.empty()) {
    mice->push_back(item.mouse);
  } else {
    keys->insert(keys->end(), item.key.begin(), item.key.end());
  }
  script_.pop_front();
  return true;
}

void HeadlessBackend::Sound(int hz, int ms) {
  sounds_.emplace_back(hz, ms);
  if (onSound_) onSound_(hz, ms);
}
