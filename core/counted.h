// Counted strings: texts of a fixed capacity that cut on every assignment, stored on disk as
// a length byte followed by the capacity's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

template <std::size_t N>
class Counted {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;
  /// Bytes the string takes in a file: the length byte and N characters.
  static constexpr std::size_t kDiskSize = N + 1;

  Counted() = default;
  Counted(std::string_view s) { Assign(s); }  // NOLINT: implicit like a Pascal string
  Counted(const char* s) { Assign(s); }       // NOLINT
  Counted(const std::string& s) { Assign(s); }  // NOLINT

  Counted& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  Counted& operator=(const char* s) {
    Assign(s);
    return *this;
  }
  Counted& operator=(const std::string& s) {
    Assign(s);
    return *this;
  }

  void Assign(std::string_view s) {
    length_ = static_cast<std::uint8_t>(s.size() < N ? s.size() : N);
    if (length_ > 0) std::memcpy(chars_.data(), s.data(), length_);
  }

  std::string_view View() const { return {chars_.data(), length_}; }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  void clear() { length_ = 0; }

  /// Reads the disk form; a length byte above the capacity is cut to the capacity.
  /// All N bytes are copied, a copy of fixed size that needs no call; those past the length
  /// are never looked at.
  void Decode(const std::uint8_t* p) {
    length_ = p[0] <= N ? p[0] : static_cast<std::uint8_t>(N);
    std::memcpy(chars_.data(), p + 1, N);
  }
  /// Writes the disk form, kDiskSize bytes; the bytes past the length are zero.
  void Encode(std::uint8_t* p) const {
    p[0] = length_;
    std::memset(p + 1, 0, N);
    if (length_ > 0) std::memcpy(p + 1, chars_.data(), length_);
  }

  friend bool operator==(const Counted& a, const Counted& b) { return a.View() == b.View(); }
  friend bool operator==(const Counted& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const Counted& a, const char* b) { return a.View() == b; }
  friend bool operator==(const Counted& a, const std::string& b) { return a.View() == b; }
  friend std::ostream& operator<<(std::ostream& out, const Counted& s) { return out << s.View(); }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> chars_{};
};
