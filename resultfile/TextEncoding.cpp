#include "resultfile/TextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

namespace tsc {
namespace {

constexpr char16_t kBreak = 0x2029;
constexpr char16_t kLoneCr = 0xFDD2;
constexpr char16_t kLoneLf = 0xFDD3;
constexpr char16_t kEscape = 0xDC00;

bool IsReserved(char32_t c) { return c == kBreak || (c >= 0xFDD0 && c <= kLoneLf); }

// Length of the UTF-8 character at the start of `s` and its code point, or 0 when no valid one
// starts there.
std::size_t DecodeUtf8Char(const unsigned char* s, std::size_t n, char32_t& c) {
  const unsigned char b = s[0];
  std::size_t length;
  char32_t min;
  if (b < 0x80) {
    c = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, c = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (s[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Code page 932 both ways, taken from the C library's converter once. Only pairs that convert back
// to the same bytes are kept, so a character the code page holds twice (the NEC and IBM copies of
// some symbols) reads from the copy the converter writes, and the other copy stays escaped bytes.
class TShiftJisTables {
 public:
  static const TShiftJisTables& Get() {
    static const TShiftJisTables tables;
    return tables;
  }

  // The character of the bytes [b0] (b1 < 0) or [b0 b1], or 0 when there is none.
  char16_t Decode(unsigned char b0, int b1) const {
    return b1 < 0 ? single_[b0] : double_[(b0 << 8) | static_cast<unsigned>(b1)];
  }
  // The bytes of c (one byte when below 0x100), or 0 when the code page lacks it.
  std::uint16_t Encode(char16_t c) const { return encode_[c]; }

 private:
  TShiftJisTables() : double_(0x10000), encode_(0x10000) {
    const iconv_t toUnicode = ::iconv_open("UTF-16LE", "CP932");
    const iconv_t fromUnicode = ::iconv_open("CP932", "UTF-16LE");
    if (toUnicode == reinterpret_cast<iconv_t>(-1) || fromUnicode == reinterpret_cast<iconv_t>(-1)) return;
    const auto convert = [](iconv_t cd, const char* in, std::size_t inSize, char* out, std::size_t outSize) {
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* from = const_cast<char*>(in);
      char* to = out;
      std::size_t left = outSize;
      if (::iconv(cd, &from, &inSize, &to, &left) == static_cast<std::size_t>(-1) || inSize != 0) return std::size_t{0};
      return outSize - left;
    };
    const auto add = [&](const unsigned char* bytes, std::size_t n) -> char16_t {
      char unit[8];
      if (convert(toUnicode, reinterpret_cast<const char*>(bytes), n, unit, sizeof unit) != 2) return 0;
      const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(unit[0]) | (static_cast<unsigned char>(unit[1]) << 8));
      if ((c >= 0xD800 && c <= 0xDFFF) || IsReserved(c) || c < 0x80) return 0;
      char back[4];
      if (convert(fromUnicode, unit, 2, back, sizeof back) != n || std::memcmp(back, bytes, n) != 0) return 0;
      encode_[c] = n == 1 ? bytes[0] : static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
      return c;
    };
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
      const unsigned char byte = static_cast<unsigned char>(b);
      if (!IsShiftJisLead(byte)) single_[b] = add(&byte, 1);
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsShiftJisLead(static_cast<unsigned char>(lead))) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        double_[(lead << 8) | trail] = add(pair, 2);
      }
    }
    ::iconv_close(toUnicode);
    ::iconv_close(fromUnicode);
  }

  std::array<char16_t, 256> single_{};
  std::vector<char16_t> double_;
  std::vector<std::uint16_t> encode_;
};

// Walks the characters of `bytes`: calls onChar(code point, bytes) for each character of the
// encoding and onEscape(byte) for each byte that begins none. CR and LF reach onChar.
template <typename OnChar, typename OnEscape>
void ForEachChar(std::string_view bytes, TTextEncoding encoding, OnChar onChar, OnEscape onEscape) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const TShiftJisTables* tables = encoding == TTextEncoding::ShiftJis ? &TShiftJisTables::Get() : nullptr;
  std::size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      onChar(char32_t{s[i]}, std::size_t{1});
      ++i;
      continue;
    }
    char32_t c = 0;
    std::size_t length = 0;
    if (tables == nullptr) {
      length = DecodeUtf8Char(s + i, n - i, c);
    } else if (!IsShiftJisLead(s[i])) {
      c = tables->Decode(s[i], -1);
      length = c != 0 ? 1 : 0;
    } else if (i + 1 < n) {
      c = tables->Decode(s[i], s[i + 1]);
      length = c != 0 ? 2 : 0;
    }
    if (length == 0 || IsReserved(c)) {
      // A reserved character is escaped byte by byte, like bytes that make no character.
      const std::size_t escaped = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < escaped; ++k) onEscape(s[i + k]);
      i += escaped;
    } else {
      onChar(c, length);
      i += length;
    }
  }
}

std::size_t EscapedBytes(std::string_view bytes, TTextEncoding encoding) {
  std::size_t escaped = 0;
  ForEachChar(bytes, encoding, [](char32_t, std::size_t) {}, [&](unsigned char) { ++escaped; });
  return escaped;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    // ASCII, the most of any list, eight bytes at a time.
    std::uint64_t word;
    if (n - i >= 8 && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t c;
    const std::size_t length = DecodeUtf8Char(s + i, n - i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::size_t CharacterStartAtOrBefore(std::string_view bytes, std::size_t from, std::size_t at, TTextEncoding encoding) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  at = std::min(at, bytes.size());
  if (at <= from || at == bytes.size()) return std::max(from, at);
  if (encoding == TTextEncoding::Utf8) {
    // Only a character that begins in the three bytes before `at` can reach over it: the nearest
    // byte there other than 10xxxxxx, when it begins a valid character that long.
    for (std::size_t back = 1; back <= 3 && back <= at - from; ++back) {
      const std::size_t q = at - back;
      if ((s[q] & 0xC0) == 0x80) continue;
      char32_t c;
      const std::size_t length = DecodeUtf8Char(s + q, bytes.size() - q, c);
      return length != 0 && q + length > at ? q : at;
    }
    return at;
  }
  // As ForEachChar walks: a lead byte takes the next byte along when the two make a character.
  const TShiftJisTables& tables = TShiftJisTables::Get();
  std::size_t i = from;
  while (true) {
    std::size_t length = 1;
    if (IsShiftJisLead(s[i]) && i + 1 < bytes.size() && tables.Decode(s[i], s[i + 1]) != 0) length = 2;
    if (i + length > at) return i;
    i += length;
  }
}

TTextEncoding DetectEncoding(std::string_view bytes) {
  if (IsUtf8(bytes)) return TTextEncoding::Utf8;
  return EscapedBytes(bytes, TTextEncoding::ShiftJis) < EscapedBytes(bytes, TTextEncoding::Utf8)
             ? TTextEncoding::ShiftJis
             : TTextEncoding::Utf8;
}

std::size_t WriteDocumentText(std::string_view bytes, TTextEncoding encoding, char16_t* out) {
  char16_t* const start = out;
  bool afterCr = false;
  ForEachChar(
      bytes, encoding,
      [&](char32_t c, std::size_t) {
        if (afterCr) {
          afterCr = false;
          if (c == u'\n') {
            *out++ = kBreak;
            return;
          }
          *out++ = kLoneCr;
        }
        if (c == u'\r') {
          afterCr = true;
        } else if (c == u'\n') {
          *out++ = kLoneLf;
        } else if (c >= 0x10000) {
          *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
          *out++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          *out++ = static_cast<char16_t>(c);
        }
      },
      [&](unsigned char b) {
        if (afterCr) *out++ = kLoneCr;
        afterCr = false;
        *out++ = static_cast<char16_t>(kEscape + b);
      });
  if (afterCr) *out++ = kLoneCr;
  return static_cast<std::size_t>(out - start);
}

std::u16string ToDocumentText(std::string_view bytes, TTextEncoding encoding) {
  std::u16string out(bytes.size(), u'\0');
  out.resize(WriteDocumentText(bytes, encoding, out.data()));
  return out;
}

bool AppendListBytes(std::u16string_view document, TTextEncoding encoding, std::string& out) {
  const TShiftJisTables* tables = encoding == TTextEncoding::ShiftJis ? &TShiftJisTables::Get() : nullptr;
  const std::size_t n = document.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = document[i];
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u == kBreak) {
      out += "\r\n";
    } else if (u == kLoneCr) {
      out += '\r';
    } else if (u == kLoneLf) {
      out += '\n';
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && document[i + 1] >= 0xDC00 && document[i + 1] <= 0xDFFF) {
      // A character beyond the BMP: no code page 932 form.
      if (tables != nullptr) return false;
      AppendUtf8(0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{document[i + 1]} - 0xDC00), out);
      ++i;
    } else if (u >= kEscape + 0x80 && u <= kEscape + 0xFF) {
      out += static_cast<char>(u - kEscape);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (tables != nullptr) return false;
      AppendUtf8(0xFFFD, out);
    } else if (tables != nullptr) {
      const std::uint16_t code = tables->Encode(u);
      if (code == 0) return false;
      if (code > 0xFF) out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    } else {
      AppendUtf8(u, out);
    }
  }
  return true;
}

}  // namespace tsc
