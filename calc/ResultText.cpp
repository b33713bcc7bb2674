#include "calc/ResultText.h"

#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calc/Errors.h"

namespace tsc {

namespace {

// ---------------------------------------------------------------------------------------------
// The 18-digit decimal form

__extension__ typedef unsigned __int128 U128;
using U64 = unsigned long long;

// 10^s for s = 0 .. kMaxFastScale as four 64-bit limbs, least significant first (10^76 < 2^253).
constexpr int kMaxFastScale = 76;
struct Pow10Limbs {
  U64 limbs[kMaxFastScale + 1][4];
};
constexpr Pow10Limbs kPow10Limbs = [] {
  Pow10Limbs t{};
  t.limbs[0][0] = 1;
  for (int s = 1; s <= kMaxFastScale; ++s) {
    U128 carry = 0;
    for (int i = 0; i < 4; ++i) {
      const U128 v = static_cast<U128>(t.limbs[s - 1][i]) * 10 + carry;
      t.limbs[s][i] = static_cast<U64>(v);
      carry = v >> 64;
    }
  }
  return t;
}();

constexpr U64 kTen17 = 100000000000000000ull;
constexpr U64 kTen18 = 1000000000000000000ull;

// Two digits at a time, so that the two halves of an 18-digit number convert side by side.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

void WriteNineDigits(unsigned v, char* out) {
  for (int i = 7; i >= 1; i -= 2) {
    const unsigned pair = v % 100;
    v /= 100;
    out[i] = kDigitPairs[2 * pair];
    out[i + 1] = kDigitPairs[2 * pair + 1];
  }
  out[0] = static_cast<char>('0' + v);
}

// floor(m 10^s / 2^shift) when it fits 64 bits, and how the remainder compares with one half
// (-1 below, 0 exactly, +1 above). Returns false when the quotient does not fit.
bool ScaledQuotient(U64 m, int s, int shift, U64& quotient, int& half) {
  U64 product[5];
  U128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    const U128 v = static_cast<U128>(kPow10Limbs.limbs[s][i]) * m + carry;
    product[i] = static_cast<U64>(v);
    carry = v >> 64;
  }
  product[4] = static_cast<U64>(carry);
  const int limb = shift / 64;
  const int bit = shift % 64;
  // quotient = bits [shift, shift + 64) of the product; everything above must be zero
  const U64 low = product[limb];
  const U64 high = limb + 1 < 5 ? product[limb + 1] : 0;
  quotient = bit == 0 ? low : (low >> bit) | (high << (64 - bit));
  if (bit != 0 && (high >> bit) != 0) return false;
  for (int i = limb + 2; i < 5; ++i) {
    if (product[i] != 0) return false;
  }
  if (bit == 0 && high != 0) return false;
  // remainder = bits [0, shift); compare with 2^(shift - 1)
  const int top = shift - 1;
  const U64 topBit = (product[top / 64] >> (top % 64)) & 1;
  bool below = false;  // any bit set below the top bit of the remainder
  for (int i = 0; i < top / 64 && !below; ++i) below = product[i] != 0;
  if (!below && top % 64 != 0) below = (product[top / 64] & ((1ull << (top % 64)) - 1)) != 0;
  half = topBit == 0 ? -1 : (below ? 1 : 0);
  return true;
}

// Exact for |x| from about 1e-58 to 9e15 (x = m 2^-shift with shift > 0 and 18 - E <= 76):
// D = round_half_even(m 10^(18-E) / 2^shift) in multi-limb integers. Returns false elsewhere.
bool ToDecimal18Fast(double ax, TDecimal18& out) {
  if (!(ax >= 1e-58 && ax < 9e15)) return false;
  // ax = m 2^-shift with m the 53-bit significand (ax is normal here)
  const U64 bits = std::bit_cast<U64>(ax);
  const int binaryExponent = static_cast<int>(bits >> 52) - 1022;  // ax in [2^(be-1), 2^be)
  const U64 m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
  const int shift = 53 - binaryExponent;
  // 10^(E-1) <= ax < 10^E; start from the estimate floor((be - 1) log10 2) + 1, at most one low.
  int exponent = (((binaryExponent - 1) * 78913) >> 18) + 1;
  U64 d = 0;
  int half = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int s = 18 - exponent;
    if (s < 0 || s > kMaxFastScale || shift <= 0 || shift >= 320) return false;
    if (!ScaledQuotient(m, s, shift, d, half) || d >= kTen18) {
      ++exponent;
      continue;
    }
    if (d < kTen17) {
      --exponent;
      continue;
    }
    break;
  }
  if (d < kTen17 || d >= kTen18) return false;
  if (half > 0 || (half == 0 && (d & 1))) ++d;
  if (d == kTen18) {
    d = kTen17;
    ++exponent;
  }
  WriteNineDigits(static_cast<unsigned>(d / 1000000000), out.digits);
  WriteNineDigits(static_cast<unsigned>(d % 1000000000), out.digits + 9);
  out.exponent = exponent;
  return true;
}

// A digit string d (no trailing zeros, first digit not '0') with value 0.d x 10^exponent; zero
// when length is 0.
struct Rounded {
  char digits[18];
  int length;
  int exponent;
};

// Rounds the 18-digit form to n digits, half away from zero on the decimal digits.
Rounded RoundDigits(const TDecimal18& d, int n) {
  Rounded r{};
  r.exponent = d.exponent;
  if (n < 0) return r;
  if (n > 18) n = 18;
  std::memcpy(r.digits, d.digits, 18);
  int length = n;
  if (n < 18 && d.digits[n] >= '5') {
    int i = n - 1;
    while (i >= 0 && r.digits[i] == '9') {
      r.digits[i] = '0';
      --i;
    }
    if (i >= 0) {
      ++r.digits[i];
    } else {  // carried out of the first digit, or n == 0
      r.digits[0] = '1';
      length = 1;
      ++r.exponent;
    }
  }
  while (length > 0 && r.digits[length - 1] == '0') --length;
  r.length = length;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Short ways to the two roundings of a result line. Each gives what RoundDigits gives from the
// 18-digit form, or returns false where that is not certain, and the caller takes the 18-digit
// form. Without `digits` they leave the digits as they were, for a form that is only counted; a
// line's length then costs about half of writing it.

constexpr std::array<U64, 20> kPowersOfTen = [] {
  std::array<U64, 20> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();

// n (0 < n < 10^18) with `places` of its digits after the decimal point, as a Rounded value. Fills r
// in place: a copy of the whole struct right after its fields were written costs more than the rest.
void FromInteger(U64 n, int places, bool digits, Rounded& r) {
  // n's digits: from its bits, at most one too few
  int count = (std::bit_width(n) * 1233) >> 12;
  if (n >= kPowersOfTen[static_cast<std::size_t>(count)]) ++count;
  r.exponent = count - places;
  if (!digits) {
    int zeros = 0;
    for (; n % 10 == 0; n /= 10) ++zeros;
    r.length = count - zeros;
    return;
  }
  char all[18];
  WriteNineDigits(static_cast<unsigned>(n / 1000000000), all);
  WriteNineDigits(static_cast<unsigned>(n % 1000000000), all + 9);
  int last = 18;
  while (all[last - 1] == '0') --last;
  r.length = last - (18 - count);
  std::memcpy(r.digits, all + (18 - count), static_cast<std::size_t>(r.length));
}

// A finite non-zero |x| as m 2^(e - 52), m below 2^53 (with its leading bit when x is normal).
struct Binary {
  U64 m;
  int e;
};
Binary BinaryOf(double ax) {
  const U64 bits = std::bit_cast<U64>(ax);
  const int biased = static_cast<int>(bits >> 52);
  const U64 fraction = bits & ((1ull << 52) - 1);
  return biased == 0 ? Binary{fraction, -1022} : Binary{fraction | (1ull << 52), biased - 1023};
}

// The temperature's rounding to one decimal, half away from zero, for |x| < 10^15: x * 10 in
// integers, exactly. That agrees with rounding the 18-digit form: a double that is not on a tie
// lies at least 1/20 of its last place from it, more than 5.5e-18 of its value, and the 18-digit
// form lies at most 5e-18 of the value from the double.
bool RoundTemperatureFast(double ax, Rounded& r, bool digits) {
  if (!(ax < 1e15)) return false;
  const Binary b = BinaryOf(ax);
  const int shift = 52 - b.e;  // x * 10 = m * 10 / 2^shift, and shift >= 3 below 10^15
  if (shift >= 60) {           // below 2^-3
    r.length = 0;
    return true;
  }
  const U64 tenfold = b.m * 10;
  const U64 n = (tenfold >> shift) + ((tenfold >> (shift - 1)) & 1);  // a half goes up
  if (n == 0)
    r.length = 0;
  else
    FromInteger(n, 1, digits, r);
  return true;
}

// 10^k for k from kLowestScale on, as T 2^-t with T in [2^63, 2^64): exact for 0 <= k <= 27 (5^27
// fits 64 bits), else truncated, by under 2^-63 of the value.
constexpr int kLowestScale = -26;
constexpr int kHighestScale = 53;
struct ScaleFactor {
  U64 T;
  int t;
};
constexpr std::array<ScaleFactor, kHighestScale - kLowestScale + 1> kScaleFactors = [] {
  std::array<ScaleFactor, kHighestScale - kLowestScale + 1> table{};
  for (int k = kLowestScale; k <= kHighestScale; ++k) {
    const int j = k < 0 ? -k : k;
    U128 five = 1;
    for (int i = 0; i < j; ++i) five *= 5;
    int bits = 0;
    while (bits < 128 && (five >> bits) != 0) ++bits;
    ScaleFactor& f = table[static_cast<std::size_t>(k - kLowestScale)];
    if (k >= 0) {  // 10^k = 5^k 2^k
      f.T = static_cast<U64>(bits <= 64 ? five << (64 - bits) : five >> (bits - 64));
      f.t = 64 - bits - k;
    } else {  // 10^k = 2^-j / 5^j
      f.T = static_cast<U64>((static_cast<U128>(1) << (63 + bits)) / five);
      f.t = 63 + bits + j;
    }
  }
  return table;
}();

// 10^-39 .. 10^41 as doubles, for the decimal exponent of a value. They need only be near: an
// exponent that one of them gets wrong puts the scaled value outside [10^14, 10^15), and the
// rounding then goes the exact way.
constexpr int kLowestPower = -39;
constexpr std::array<double, 81> kNearPowersOfTen = [] {
  std::array<double, 81> t{};
  double p = 1;
  for (int k = 0; k <= 41; ++k, p *= 10) t[static_cast<std::size_t>(k - kLowestPower)] = p;
  p = 1;
  for (int k = 0; k >= kLowestPower; --k, p /= 10) t[static_cast<std::size_t>(k - kLowestPower)] = p;
  return t;
}();

// The general form's rounding to 15 significant digits, for 1e-38 <= |x| < 1e40. |x| is scaled to
// 15 integer digits in 128-bit integers, with an error under 1.1e-4 of the last digit; the
// 18-digit form lies within 5e-4 of it from |x|. So the rounding is certain more than 2^-10 of
// the last digit from a tie and from the ends of the scale.
bool RoundValueFast(double ax, Rounded& r, bool digits) {
  if (!(ax >= 1e-38 && ax < 1e40)) return false;
  const Binary b = BinaryOf(ax);
  // 10^(E-1) <= |x| < 10^E: estimated from the binary exponent (one low at most), then checked
  int exponent = ((b.e * 78913) >> 18) + 1;
  if (ax >= kNearPowersOfTen[static_cast<std::size_t>(exponent - kLowestPower)]) ++exponent;
  const int scale = 15 - exponent;
  if (scale < kLowestScale || scale > kHighestScale) return false;
  const ScaleFactor f = kScaleFactors[static_cast<std::size_t>(scale - kLowestScale)];
  // |x| 10^scale = m T 2^-(52 + t - e)
  const int shift = 52 + f.t - b.e;
  if (shift < 64 || shift > 127) return false;
  const U128 product = static_cast<U128>(b.m) * f.T;
  const U128 one = static_cast<U128>(1) << shift;
  const U128 fraction = product & (one - 1);
  const U128 half = one >> 1;
  const U128 margin = one >> 10;
  const U64 whole = static_cast<U64>(product >> shift);
  if (whole < kPowersOfTen[14] || whole >= kPowersOfTen[15]) return false;
  if ((whole == kPowersOfTen[14] && fraction < margin) || (whole == kPowersOfTen[15] - 1 && fraction >= one - margin) ||
      (fraction >= half - margin && fraction < half + margin)) {
    return false;
  }
  FromInteger(whole + (fraction >= half ? 1 : 0), 15 - exponent, digits, r);
  return true;
}

// Where a form's characters go: written to a buffer, or only counted (no digits needed then).
struct TWriter {
  static constexpr bool kDigits = true;
  char* out;
  void Put(char c) { *out++ = c; }
  void Copy(const char* text, int count) {
    std::memcpy(out, text, static_cast<std::size_t>(count));
    out += count;
  }
  void Zeros(int count) {
    if (count <= 0) return;
    std::memset(out, '0', static_cast<std::size_t>(count));
    out += count;
  }
  void Exponent(int e) { out = std::to_chars(out, out + 8, e).ptr; }
};
struct TCounter {
  static constexpr bool kDigits = false;
  std::size_t length = 0;
  void Put(char) { ++length; }
  void Copy(const char*, int count) { length += static_cast<std::size_t>(count); }
  void Zeros(int count) { length += static_cast<std::size_t>(count > 0 ? count : 0); }
  void Exponent(int e) {
    char buffer[8];
    length += static_cast<std::size_t>(std::to_chars(buffer, buffer + 8, e).ptr - buffer);
  }
};

template <class TOut>
void PutNonFinite(TOut& out, double x) {
  const char* text = std::isnan(x) ? "NAN" : (x > 0 ? "INF" : "-INF");
  out.Copy(text, static_cast<int>(std::strlen(text)));
}

// The general number form, 15 significant digits. At most 21 characters.
template <class TOut>
void PutValue(TOut& out, double x, char separator) {
  if (!std::isfinite(x)) return PutNonFinite(out, x);
  if (x == 0) return out.Put('0');
  Rounded r{};
  if (!RoundValueFast(std::fabs(x), r, TOut::kDigits)) r = RoundDigits(ToDecimal18(x), 15);
  if (r.length == 0) return out.Put('0');
  if (x < 0) out.Put('-');
  const int e = r.exponent;
  if (e > 15 || e < -3) {
    out.Put(r.digits[0]);
    if (r.length > 1) {
      out.Put(separator);
      out.Copy(r.digits + 1, r.length - 1);
    }
    out.Put('E');
    return out.Exponent(e - 1);
  }
  if (e <= 0) {
    out.Put('0');
    out.Put(separator);
    out.Zeros(-e);
    return out.Copy(r.digits, r.length);
  }
  if (r.length <= e) {
    out.Copy(r.digits, r.length);
    return out.Zeros(e - r.length);
  }
  out.Copy(r.digits, e);
  out.Put(separator);
  out.Copy(r.digits + e, r.length - e);
}

// The temperature form, picture "###.0". At most 21 characters.
template <class TOut>
void PutTemperature(TOut& out, double x, char separator) {
  if (!std::isfinite(x)) return PutNonFinite(out, x);
  Rounded r{};
  if (x != 0 && !RoundTemperatureFast(std::fabs(x), r, TOut::kDigits)) {
    const TDecimal18 d = ToDecimal18(x);
    r = RoundDigits(d, d.exponent + 1);
  }
  if (r.length == 0) {
    out.Put(separator);
    return out.Put('0');
  }
  if (r.exponent > 18) return PutValue(out, x, separator);
  if (x < 0) out.Put('-');
  const int e = r.exponent;
  if (e >= 1) {
    const int have = r.length < e ? r.length : e;
    out.Copy(r.digits, have);
    out.Zeros(e - have);
  }
  out.Put(separator);
  // digit e+1 of d (1-based), when d has that many
  out.Put((e >= 0 && e < r.length) ? r.digits[e] : '0');
}

template <class TOut>
void PutResultLine(TOut& out, const TCurvePoint& point, char separator) {
  PutTemperature(out, point.T, separator);
  out.Copy(kColumnGap.data(), static_cast<int>(kColumnGap.size()));
  PutValue(out, point.I, separator);
}

char* WriteValue(char* out, double x, char separator) {
  TWriter writer{out};
  PutValue(writer, x, separator);
  return writer.out;
}

char* WriteNonFinite(char* out, double x) {
  TWriter writer{out};
  PutNonFinite(writer, x);
  return writer.out;
}

// "#,##0.###": at least one integer digit, grouped by thousands, up to three decimals.
std::string ChartNumber(double x, char separator, const std::string& thousands) {
  char buffer[64];
  if (!std::isfinite(x)) return std::string(buffer, WriteNonFinite(buffer, x));
  Rounded r{};
  if (x != 0) {
    const TDecimal18 d = ToDecimal18(x);
    r = RoundDigits(d, d.exponent + 3);
  }
  if (r.length == 0) return "0";
  if (r.exponent > 18) return std::string(buffer, WriteValue(buffer, x, separator));
  std::string s;
  if (x < 0) s += '-';
  const int e = r.exponent;
  if (e <= 0) {
    s += '0';
  } else {
    for (int i = 0; i < e; ++i) {
      if (i > 0 && (e - i) % 3 == 0) s += thousands;
      s += i < r.length ? r.digits[i] : '0';
    }
  }
  if (r.length > e) {
    s += separator;
    s.append(-e > 0 ? static_cast<std::size_t>(-e) : 0, '0');
    const int from = e > 0 ? e : 0;
    s.append(r.digits + from, static_cast<std::size_t>(r.length - from));
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// Entry texts

// The decimal digits of the largest 80-bit extended value, (2^64 - 1) x 2^16320, about
// 1.18973149535723176502e4932: an integer of 4933 digits, worked out once in base 10^9 limbs.
// 2^64 - 1 = 3 x 5 x 17 x 257 x 641 x 65537 x 6700417, so every factor fits 32 bits.
const std::string& LargestExtendedDigits() {
  static const std::string digits = [] {
    constexpr std::uint64_t kBase = 1000000000;
    std::vector<std::uint64_t> limbs{1};  // least significant first
    const auto multiply = [&](std::uint64_t factor) {
      std::uint64_t carry = 0;
      for (auto& limb : limbs) {
        const std::uint64_t v = limb * factor + carry;
        limb = v % kBase;
        carry = v / kBase;
      }
      for (; carry != 0; carry /= kBase) limbs.push_back(carry % kBase);
    };
    for (int i = 0; i < 16320 / 16; ++i) multiply(1u << 16);
    for (const std::uint64_t factor : {3, 5, 17, 257, 641, 65537, 6700417}) multiply(factor);
    std::string text = std::to_string(limbs.back());
    for (auto limb = limbs.rbegin() + 1; limb != limbs.rend(); ++limb) {
      const std::string part = std::to_string(*limb);
      text.append(9 - part.size(), '0').append(part);
    }
    return text;
  }();
  return digits;
}

// True when 0.digits x 10^magnitude (digits[0] != '0') exceeds the largest extended value.
bool BeyondExtended(std::string_view digits, long long magnitude) {
  const std::string_view largest = LargestExtendedDigits();
  if (magnitude != static_cast<long long>(largest.size())) {
    return magnitude > static_cast<long long>(largest.size());
  }
  digits = digits.substr(0, digits.find_last_not_of('0') + 1);  // trailing zeros change nothing
  const std::size_t n = std::min(digits.size(), largest.size());
  const int c = digits.substr(0, n).compare(largest.substr(0, n));
  if (c != 0) return c > 0;
  return digits.size() > largest.size();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TDecimal18 ToDecimal18(double x) {
  TDecimal18 d{};
  const double ax = std::fabs(x);
  if (ToDecimal18Fast(ax, d)) return d;
  // "d.ddddddddddddddddde[+-]x": the correctly rounded 18 significant digits.
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, ax, std::chars_format::scientific, 17);
  d.digits[0] = buffer[0];
  std::memcpy(d.digits + 1, buffer + 2, 17);
  int e10 = 0;
  const char* p = buffer + 20;  // after the 'e'
  const bool negative = *p == '-';
  std::from_chars(p + 1, result.ptr, e10);
  d.exponent = (negative ? -e10 : e10) + 1;
  return d;
}

std::string ValueText(double value, const TNumberFormat& format) {
  char buffer[32];
  return std::string(buffer, WriteValue(buffer, value, format.decimalSeparator));
}

std::string TemperatureText(double temperature, const TNumberFormat& format) {
  char buffer[32];
  TWriter writer{buffer};
  PutTemperature(writer, temperature, format.decimalSeparator);
  return std::string(buffer, writer.out);
}

std::size_t WriteResultLine(const TCurvePoint& point, char separator, char* out) {
  TWriter writer{out};
  PutResultLine(writer, point, separator);
  return static_cast<std::size_t>(writer.out - out);
}

std::size_t ResultLineLength(const TCurvePoint& point) {
  TCounter counter;
  PutResultLine(counter, point, '.');
  return counter.length;
}

std::string ResultLine(const TCurvePoint& point, const TNumberFormat& format) {
  char buffer[kMaxResultLineLength];
  return std::string(buffer, WriteResultLine(point, format.decimalSeparator, buffer));
}

std::string PeakText(double temperature, double imax, const TNumberFormat& format) {
  return ResultLine(TCurvePoint{temperature, imax}, format);
}

std::string ChartValueText(double value, const TNumberFormat& format) {
  return ChartNumber(value, format.decimalSeparator, format.thousandsSeparator);
}

double ParseEntry(std::string_view text, const TNumberFormat& format) {
  const char separator = format.decimalSeparator;
  const auto invalid = [&] { return EConvertError::NotANumber(text); };
  std::size_t i = 0;
  const std::size_t n = text.size();

  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  std::string digits;  // significant digits, leading zeros dropped
  long long fractionDigits = 0;
  bool mantissa = false;
  for (; i < n && IsDigit(text[i]); ++i) {
    mantissa = true;
    if (!digits.empty() || text[i] != '0') digits += text[i];
  }
  if (i < n && text[i] == separator) {
    mantissa = true;
    for (++i; i < n && IsDigit(text[i]); ++i) {
      ++fractionDigits;
      if (!digits.empty() || text[i] != '0') {
        digits += text[i];
      }
    }
  }
  if (!mantissa) throw invalid();
  // Leading zeros after the separator still count as decimal places; only their value is zero.

  long long exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    for (; i < n && IsDigit(text[i]) && exponent < kMaxEntryExponent; ++i) {
      exponent = exponent * 10 + (text[i] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) throw invalid();

  if (digits.empty()) return negative ? -0.0 : 0.0;

  // value = 0.digits x 10^magnitude
  const auto count = static_cast<long long>(digits.size());
  const long long scale = exponent - fractionDigits;
  const long long magnitude = count + scale;
  if (BeyondExtended(digits, count) || BeyondExtended(digits, magnitude)) throw invalid();

  // Beyond these the result is certainly infinite or zero; between them the correctly rounded
  // conversion decides.
  if (magnitude > 310) throw EOverflow();
  if (magnitude < -330) return negative ? -0.0 : 0.0;

  std::string decimal = digits;
  decimal += 'e';
  decimal += std::to_string(scale);
  double value = 0;
  const auto result = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) throw EOverflow();
    value = 0;
  } else if (std::isinf(value)) {
    throw EOverflow();
  }
  return negative ? -value : value;
}

}  // namespace tsc
