#include "fit/MeasuredCurve.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>
#include <cstdlib>
#include <functional>
#include <locale.h>

namespace tsc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// How the lines of one text split into fields; see the header.
enum class TSplitStyle { Plain, Semicolon, Tab };

TSplitStyle StyleOf(std::string_view line) {
  if (line.find(';') != std::string_view::npos) return TSplitStyle::Semicolon;
  if (line.find('\t') != std::string_view::npos) return TSplitStyle::Tab;
  return TSplitStyle::Plain;
}

bool IsSeparator(char c, TSplitStyle style) {
  switch (style) {
    case TSplitStyle::Plain: return c == ',' || c == ';';
    case TSplitStyle::Semicolon: return c == ';';
    case TSplitStyle::Tab: return false;
  }
  return false;
}

// The fields of a line: runs of blanks separate, and so does each separator of the style, with
// blanks around it; an empty field between two separators counts.
std::vector<std::string_view> SplitLine(std::string_view line, TSplitStyle style) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    const std::size_t start = i;
    while (i < n && !IsBlank(line[i]) && !IsSeparator(line[i], style)) ++i;
    fields.push_back(line.substr(start, i - start));
    while (i < n && IsBlank(line[i])) ++i;
    if (i < n && IsSeparator(line[i], style)) ++i;
  }
  return fields;
}

// A number beyond the range of doubles reads as ±inf (and is then refused as not finite); one below
// the smallest normal double reads as the nearest subnormal or 0, as strtod rounds it. With
// decimalComma one comma stands for the decimal point, and a field with a point too is refused.
bool ParseNumber(std::string_view text, bool decimalComma, double& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  std::string copy;
  const std::size_t comma = decimalComma ? text.find(',') : std::string_view::npos;
  if (comma != std::string_view::npos) {
    if (text.find_first_of(".,", comma + 1) != std::string_view::npos || text.find('.') < comma) return false;
    copy.assign(text);
    copy[comma] = '.';
    text = copy;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    copy.assign(text);
    value = strtod_l(copy.c_str(), nullptr, c);
    return true;
  }
  return ec == std::errc();
}

// At most 40 bytes of text, control characters shown as '?'.
std::string Shown(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return text.size() > kShown ? shown + "..." : shown;
}

std::string Quoted(std::string_view text) { return "'" + Shown(text) + "'"; }

std::string LineText(std::size_t line) { return "line " + std::to_string(line) + ": "; }

[[noreturn]] void Fail(const char* code, const std::string& message) { throw EMeasuredCurveError(code, message); }

std::string Lowered(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A header name without a unit in brackets and the blanks before it: "T (K)" gives "T".
std::string BareName(std::string_view name) {
  std::string_view bare = name.substr(0, name.find_first_of("(["));
  while (!bare.empty() && IsBlank(bare.back())) bare.remove_suffix(1);
  return std::string(bare);
}

// The column (from 0) that `choice` names among `columns`, or npos where it names none. A name is
// looked for as it stands, then without the columns' units, then both again without regard to
// case, so "t" finds "t" before "T".
std::size_t FindColumn(const std::string& choice, const std::vector<std::string>& columns, bool named) {
  std::size_t number = 0;
  const auto [end, ec] = std::from_chars(choice.data(), choice.data() + choice.size(), number);
  if (ec == std::errc() && end == choice.data() + choice.size())
    return number >= 1 && number <= columns.size() ? number - 1 : std::string::npos;
  if (!named) return std::string::npos;
  const std::function<std::string(const std::string&)> forms[] = {
      [](const std::string& s) { return s; }, [](const std::string& s) { return BareName(s); },
      [](const std::string& s) { return Lowered(s); }, [](const std::string& s) { return Lowered(BareName(s)); }};
  for (const auto& form : forms) {
    const std::string wanted = form(choice);
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (form(columns[i]) == wanted) return i;
  }
  return std::string::npos;
}

std::string ColumnList(const std::vector<std::string>& columns) {
  std::string list;
  for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + Shown(c);
  return list;
}

// Where each quantity stands in a line (npos: not read), and how many fields a line needs.
struct TColumnPlan {
  std::size_t T = 0, I = 1, t = std::string::npos, sigma = std::string::npos;
  std::size_t needed = 2;
  bool chosen = false;
};

TColumnPlan PlanColumns(const TColumnChoice& choice, const std::vector<std::string>& columns, bool named) {
  TColumnPlan plan;
  if (choice.empty()) return plan;
  const auto find = [&](const std::string& wanted) {
    if (wanted.empty()) return std::string::npos;
    const std::size_t i = FindColumn(wanted, columns, named);
    if (i == std::string::npos)
      Fail("unknown_column", "the file has no column " + Quoted(wanted) + "; its columns are " + ColumnList(columns));
    return i;
  };
  plan.chosen = true;
  plan.T = find(choice.temperature);
  plan.I = find(choice.current);
  plan.t = find(choice.time);
  plan.sigma = find(choice.sigma);
  plan.needed = 1 + std::max({plan.T, plan.I, plan.t == std::string::npos ? 0 : plan.t,
                              plan.sigma == std::string::npos ? 0 : plan.sigma});
  return plan;
}

// The reading state of one text.
struct TReader {
  explicit TReader(const TMeasuredReadOptions& o) : options(o) {}
  const TMeasuredReadOptions& options;
  TMeasuredCurve curve;
  TSplitStyle style = TSplitStyle::Plain;
  bool styleKnown = false, headerSeen = false;
  std::vector<std::string> header;
  std::optional<TColumnPlan> plan;
  std::size_t stepsBack = 0, firstStepBack = 0;
};

double ReadField(const TReader& r, std::string_view field, std::size_t line) {
  double value = 0;
  if (!ParseNumber(field, r.style != TSplitStyle::Plain, value))
    Fail("not_a_number", LineText(line) + Quoted(field) + " is not a number");
  if (!std::isfinite(value)) Fail("not_finite", LineText(line) + "the value " + Quoted(field) + " is not finite");
  return value;
}

std::vector<std::string> NumberedColumns(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= count; ++i) names.push_back(std::to_string(i));
  return names;
}

// The names of a header line: split at its separators alone where it has any (names may hold
// blanks: "T (K),I (A)"), otherwise at its blanks.
std::vector<std::string> HeaderNames(std::string_view line, TSplitStyle style) {
  const char* separators = style == TSplitStyle::Tab ? "\t" : style == TSplitStyle::Semicolon ? ";" : ",;";
  if (line.find_first_of(separators) == std::string_view::npos) {
    const std::vector<std::string_view> fields = SplitLine(line, style);
    return {fields.begin(), fields.end()};
  }
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos <= line.size()) {
    std::size_t end = line.find_first_of(separators, pos);
    if (end == std::string_view::npos) end = line.size();
    std::string_view name = line.substr(pos, end - pos);
    while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    names.emplace_back(name);
    pos = end + 1;
  }
  return names;
}

// The first line that is not a comment: a header where its first field is not a number. Its names
// count once the first data line shows as many columns (a header of words with blanks in them may
// split otherwise); until then they are kept aside.
bool TakeHeader(TReader& r, std::string_view line, const std::vector<std::string_view>& fields) {
  double unused = 0;
  if (r.headerSeen || !r.curve.T.empty() || fields.empty() || ParseNumber(fields[0], r.style != TSplitStyle::Plain, unused))
    return false;
  r.headerSeen = true;
  r.header = HeaderNames(line, r.style);
  return true;
}

void PlanFromFirstLine(TReader& r, std::size_t fieldCount) {
  const bool named = r.headerSeen && r.header.size() == fieldCount;
  r.curve.columns = named ? r.header : NumberedColumns(fieldCount);
  r.plan = PlanColumns(r.options.columns, r.curve.columns, named);
}

std::pair<double, double> ReadTwoColumns(const TReader& r, const std::vector<std::string_view>& fields, std::size_t line) {
  const double T = ReadField(r, fields[0], line);
  if (fields.size() < 2) Fail("missing_column", LineText(line) + "the intensity column is missing");
  const double I = ReadField(r, fields[1], line);
  if (fields.size() > 2 && r.curve.T.empty()) {
    Fail("choose_columns", "the file has " + std::to_string(fields.size()) + " columns (" + ColumnList(r.curve.columns) +
                               "): choose the temperature and the current by name or number");
  }
  if (fields.size() > 2)
    Fail("choose_columns", LineText(line) + "the line has " + std::to_string(fields.size()) +
                               " columns where the file has 2: choose the temperature and the current");
  return {T, I};
}

void ReadChosenExtras(TReader& r, const std::vector<std::string_view>& fields, std::size_t line) {
  const TColumnPlan& p = *r.plan;
  if (p.sigma != std::string::npos) {
    const double s = ReadField(r, fields[p.sigma], line);
    if (!(s > 0)) Fail("bad_sigma", LineText(line) + "the standard deviation " + Quoted(fields[p.sigma]) + " is not above 0");
    r.curve.sigma.push_back(s);
  }
  if (p.t != std::string::npos) {
    const double t = ReadField(r, fields[p.t], line);
    if (!r.curve.t.empty() && t < r.curve.t.back()) Fail("time_not_increasing", LineText(line) + "the time steps back");
    r.curve.t.push_back(t);
  }
}

void ReadDataLine(TReader& r, const std::vector<std::string_view>& fields, std::size_t line) {
  if (!r.plan) PlanFromFirstLine(r, fields.size());
  const TColumnPlan& p = *r.plan;
  double T = 0, I = 0;
  if (p.chosen) {
    if (fields.size() < p.needed)
      Fail("missing_column", LineText(line) + "the line has " + std::to_string(fields.size()) + " of the " +
                                 std::to_string(p.needed) + " columns read");
    T = ReadField(r, fields[p.T], line);
    I = ReadField(r, fields[p.I], line);
  } else {
    std::tie(T, I) = ReadTwoColumns(r, fields, line);
  }
  if (r.options.unit == TTemperatureUnit::Celsius) T += kCelsiusZero;
  if (!(T > 0)) Fail("not_above_zero_kelvin", LineText(line) + "the temperature is not above 0 K");
  ReadChosenExtras(r, fields, line);
  if (!r.curve.T.empty() && T < r.curve.T.back() && r.stepsBack++ == 0) r.firstStepBack = line;
  r.curve.T.push_back(T);
  r.curve.I.push_back(I);
}

void ReadLine(TReader& r, std::string_view line, std::size_t lineNumber) {
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  if (first == line.size() || line[first] == '#') return;
  if (!r.styleKnown) {
    r.style = StyleOf(line);
    r.styleKnown = true;
  }
  const std::vector<std::string_view> fields = SplitLine(line, r.style);
  if (TakeHeader(r, line, fields)) return;
  ReadDataLine(r, fields, lineNumber);
}

void AddHeatingRate(TMeasuredCurve& curve) {
  if (curve.t.size() < 2 || !(curve.t.back() > curve.t.front())) {
    curve.warnings.push_back({"heating_rate_unknown", "The time column does not span enough time to measure the heating rate."});
    return;
  }
  const TMeasuredHeatingRate rate = MeasureHeatingRate(curve.t, curve.T);
  curve.heatingRate = rate;
  if (!(rate.beta > 0)) {
    curve.warnings.push_back({"heating_rate_not_positive", "The temperature does not rise with the time (" +
                                                               std::to_string(rate.beta) + " K/s)."});
  } else if (rate.maxRateChange > kNonLinearRateChange || rate.maxDeviation > kNonLinearDeviation) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "The heating is not linear: the rate changes by up to %.1f %% over a tenth of the points and the "
                  "temperature lies up to %.2f K from the line of %.6g K/s.",
                  100 * rate.maxRateChange, rate.maxDeviation, rate.beta);
    curve.warnings.push_back({"heating_not_linear", text});
  }
}

void Finish(TReader& r) {
  TMeasuredCurve& curve = r.curve;
  if (curve.T.size() < r.options.minPoints) {
    Fail("too_few_points", std::to_string(curve.T.size()) + (curve.T.size() == 1 ? " point" : " points") +
                               " read; at least " + std::to_string(r.options.minPoints) + " are needed");
  }
  if (r.stepsBack > 0) {
    curve.warnings.push_back({"temperature_steps_back",
                              "The temperature steps back at line " + std::to_string(r.firstStepBack) +
                                  (r.stepsBack > 1 ? " and " + std::to_string(r.stepsBack - 1) + " more places" : "") +
                                  "; the points are used as they are."});
  }
  if (!r.options.columns.time.empty()) AddHeatingRate(curve);
}

// The least-squares slope of y against x over [from, to), with its standard error.
struct TSlope {
  double slope = 0, error = 0, intercept = 0;
};

TSlope LineOf(const std::vector<double>& x, const std::vector<double>& y, std::size_t from, std::size_t to) {
  const double n = static_cast<double>(to - from);
  double mx = 0, my = 0;
  for (std::size_t i = from; i < to; ++i) mx += x[i], my += y[i];
  mx /= n, my /= n;
  double sxx = 0, sxy = 0;
  for (std::size_t i = from; i < to; ++i) sxx += (x[i] - mx) * (x[i] - mx), sxy += (x[i] - mx) * (y[i] - my);
  TSlope s;
  if (!(sxx > 0)) return s;
  s.slope = sxy / sxx;
  s.intercept = my - s.slope * mx;
  double ssr = 0;
  for (std::size_t i = from; i < to; ++i) ssr += std::pow(y[i] - s.intercept - s.slope * x[i], 2);
  s.error = n > 2 ? std::sqrt(ssr / (n - 2) / sxx) : 0;
  return s;
}

}  // namespace

TColumnChoice ParseColumnChoice(std::string_view text) {
  TColumnChoice choice;
  std::size_t bare = 0, pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = text.substr(pos, end - pos);
    pos = end + 1;
    if (item.empty()) Fail("bad_column_choice", "an empty column in " + Quoted(text));
    const std::size_t eq = item.find('=');
    std::string* slot = nullptr;
    if (eq == std::string_view::npos) {
      slot = bare == 0 ? &choice.temperature : bare == 1 ? &choice.current : nullptr;
      if (!slot) Fail("bad_column_choice", "more than two columns without a role in " + Quoted(text) + " (t=, sigma=)");
      ++bare;
    } else {
      const std::string_view role = item.substr(0, eq);
      slot = role == "T" ? &choice.temperature : role == "I" ? &choice.current
           : role == "t" ? &choice.time : role == "sigma" ? &choice.sigma : nullptr;
      if (!slot) Fail("bad_column_choice", "unknown role " + Quoted(role) + " (T, I, t or sigma)");
      item.remove_prefix(eq + 1);
    }
    if (item.empty()) Fail("bad_column_choice", "an empty column in " + Quoted(text));
    if (!slot->empty()) Fail("bad_column_choice", "a column chosen twice in " + Quoted(text));
    slot->assign(item);
  }
  if (choice.temperature.empty() || choice.current.empty())
    Fail("bad_column_choice", "the temperature and the current columns are both needed in " + Quoted(text));
  return choice;
}

TMeasuredCurve ReadMeasuredCurve(std::string_view text, const TMeasuredReadOptions& options) {
  TReader r(options);
  std::size_t lineNumber = 0, pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    ReadLine(r, text.substr(pos, end - pos), ++lineNumber);
    pos = end + 1;
  }
  Finish(r);
  return std::move(r.curve);
}

TMeasuredCurve ReadMeasuredCurve(std::string_view text, TTemperatureUnit unit, std::size_t minPoints) {
  TMeasuredReadOptions options;
  options.unit = unit;
  options.minPoints = minPoints;
  return ReadMeasuredCurve(text, options);
}

TMeasuredHeatingRate MeasureHeatingRate(const std::vector<double>& t, const std::vector<double>& T) {
  TMeasuredHeatingRate rate;
  const std::size_t n = std::min(t.size(), T.size());
  if (n < 2) return rate;
  const TSlope whole = LineOf(t, T, 0, n);
  rate.beta = whole.slope;
  rate.betaError = whole.error;
  for (std::size_t i = 0; i < n; ++i)
    rate.maxDeviation = std::max(rate.maxDeviation, std::abs(T[i] - whole.intercept - whole.slope * t[i]));
  constexpr std::size_t kParts = 10;
  if (n >= 3 * kParts && whole.slope != 0) {
    for (std::size_t k = 0; k < kParts; ++k) {
      const TSlope part = LineOf(t, T, k * n / kParts, (k + 1) * n / kParts);
      rate.maxRateChange = std::max(rate.maxRateChange, std::abs(part.slope / whole.slope - 1));
    }
  }
  return rate;
}

}  // namespace tsc
