// Names and sizes of chart pictures, without Qt: the window's chart menu and tsccurve read them
// alike, and tsccurve reads them before it loads anything that draws.
#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>

namespace tsc {

enum class TImageFormat { Png, Svg };

// The format a file name asks for by its suffix, in any case: "a.png" -> Png, "B.SVG" -> Svg;
// none for any other name ("a.jpg", "png", "a.png.txt").
inline std::optional<TImageFormat> ImageFormatOfName(std::string_view fileName) {
  const auto endsWith = [fileName](std::string_view suffix) {
    if (fileName.size() <= suffix.size()) return false;
    const std::string_view tail = fileName.substr(fileName.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      const char c = tail[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != suffix[i]) return false;
    }
    return true;
  };
  if (endsWith(".png")) return TImageFormat::Png;
  if (endsWith(".svg")) return TImageFormat::Svg;
  return std::nullopt;
}

// Size of a picture for tsccurve, each side from 1 to kMaxImageSide pixels. The largest picture
// already takes seconds to draw and compress.
struct TImageSize {
  int width = 400;
  int height = 193;
};
inline constexpr int kMaxImageSide = 4000;

// "WxH" with decimal digits only: "640x480" -> {640, 480}; none for anything else, a side of 0 or
// one above kMaxImageSide ("640", "0x10", "640x480x2", " 640x480", "9000x10").
inline std::optional<TImageSize> ParseImageSize(std::string_view text) {
  const auto side = [](std::string_view digits) -> std::optional<int> {
    int value = 0;
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (value < 1 || value > kMaxImageSide) return std::nullopt;
    return value;
  };
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = side(text.substr(0, x));
  const auto height = side(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return TImageSize{*width, *height};
}

}  // namespace tsc
