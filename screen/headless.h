// The backend of the tests: a script of keys and mouse events goes in, nothing is drawn
// (the text and cursor of the last show are kept), sounds are recorded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/backend.h"

class HeadlessBackend : public Backend {
 public:
  /// Appends key bytes to the script; a 0 and the byte after it are one extended key.
  void PushKeys(std::string_view bytes);
  /// Appends a mouse event to the script, after the keys pushed so far.
  void PushMouse(const MouseEvent& event);
  void EnableMouse(bool on) { hasMouse_ = on; }
  /// Key bytes of the script not yet delivered.
  std::size_t KeysLeft() const;
  const std::vector<std::pair<int, int>>& sounds() const { return sounds_; }
  /// Called with every sound as it is made.
  void OnSound(std::function<void(int, int)> callback) { onSound_ = std::move(callback); }

  /// The cursor as the buffer was last shown (shown before every wait for a key).
  struct ShownCursor {
    int column = 0;
    int row = 0;
    bool visible = false;
  };
  const ShownCursor& shownCursor() const { return shownCursor_; }
  /// Text of row y from column x as the buffer was last shown (blanks before any show).
  std::string ShownText(int x, int y, int length) const;

  void Show(const Cell* cells, int cursorColumn, int cursorRow, bool cursorVisible) override;
  /// Delivers the next key (one or two bytes) or mouse event of the script, whatever the
  /// timeout; false once the script is used up.
  bool Poll(int timeoutMs, std::vector<std::uint8_t>* keys, std::vector<MouseEvent>* mice) override;
  void Sound(int hz, int ms) override;
  void Leave() override {}
  bool HasMouse() const override { return hasMouse_; }
  bool PrintsClosingText() const override { return false; }

 private:
  struct Item {
    std::vector<std::uint8_t> key;  ///< empty for a mouse event
    MouseEvent mouse;
  };
  std::deque<Item> script_;
  std::vector<std::pair<int, int>> sounds_;
  std::function<void(int, int)> onSound_;
  bool hasMouse_ = false;
  ShownCursor shownCursor_;
  std::array<std::uint8_t, kScreenColumns * kScreenRows> shownText_{};
};
