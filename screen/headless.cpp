// The scripted backend of the tests.
#include "screen/headless.h"

// Splits the bytes into whole keys and queues them with mouse events in one script, which Poll
// hands out an item at a time, in order. A 0 as the very last byte has no partner and is queued
// alone. Show and Sound only record what they are given for later checks.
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

// Counts bytes, not keys: an extended key adds 2, a mouse event nothing.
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
  // Popped only after the copy, because item refers to the front entry.
  script_.pop_front();
  return true;
}

void HeadlessBackend::Sound(int hz, int ms) {
  sounds_.emplace_back(hz, ms);
  if (onSound_) onSound_(hz, ms);
}

void HeadlessBackend::Show(const Cell* cells, int cursorColumn, int cursorRow, bool cursorVisible) {
  shownCursor_ = {cursorColumn, cursorRow, cursorVisible};
  for (std::size_t i = 0; i < shownText_.size(); ++i) shownText_[i] = cells[i].ch;
}

std::string HeadlessBackend::ShownText(int x, int y, int length) const {
  std::string text;
  for (int column = x; column < x + length; ++column) {
    const bool on = column >= 1 && column <= kScreenColumns && y >= 1 && y <= kScreenRows;
    const std::uint8_t ch =
        on ? shownText_[static_cast<std::size_t>((y - 1) * kScreenColumns + column - 1)] : 0;
    // Cells holding 0 and columns off the screen read as blanks, so the result always has the
    // length asked for.
    text.push_back(static_cast<char>(ch == 0 ? ' ' : ch));
  }
  return text;
}
