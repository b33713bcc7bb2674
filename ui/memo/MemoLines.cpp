#include "ui/memo/MemoLines.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string.h>
#include <memory>
#include <new>

#include "calc/ResultText.h"
#include "calc/Threads.h"
#include "resultfile/HugePages.h"

namespace tsc {
namespace {

// Longest result line in bytes once a separator above 0x7F (Latin-1) is written as two UTF-8
// bytes: a line has at most two separators, one in each number.
constexpr std::size_t kMaxRowBytes = kMaxResultLineLength + 2;

// A result line as memo text (UTF-8). The line's bytes are Latin-1 characters.
std::size_t WriteRowBytes(const TCurvePoint& point, char separator, char* out) {
  if (static_cast<unsigned char>(separator) < 0x80) return WriteResultLine(point, separator, out);
  char latin1[kMaxResultLineLength];
  const std::size_t n = WriteResultLine(point, separator, latin1);
  std::size_t used = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(latin1[i]);
    if (c < 0x80) {
      out[used++] = static_cast<char>(c);
    } else {
      out[used++] = static_cast<char>(0xC0 | (c >> 6));
      out[used++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return used;
}

// Collects the pieces of a text into 64 KiB chunks before handing them on, so that a sink that
// writes a file or compares bytes is called a few times per megabyte, not per line.
class TChunkWriter {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

  explicit TChunkWriter(const TMemoLines::TSink& sink) : sink_(sink), buffer_(new char[kChunkBytes]) {}

  bool ok() const { return ok_; }
  // Room for n <= kChunkBytes more bytes.
  char* Room(std::size_t n) {
    if (used_ + n > kChunkBytes) Flush();
    return buffer_.get() + used_;
  }
  void Commit(std::size_t n) { used_ += n; }
  void Put(std::string_view piece) {
    if (piece.size() > kChunkBytes / 4) {
      Flush();
      if (ok_ && !piece.empty()) ok_ = sink_(piece);
      return;
    }
    std::memcpy(Room(piece.size()), piece.data(), piece.size());
    used_ += piece.size();
  }
  bool Flush() {
    if (ok_ && used_ != 0) ok_ = sink_(std::string_view(buffer_.get(), used_));
    used_ = 0;
    return ok_;
  }

 private:
  const TMemoLines::TSink& sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

// Rows between the kept counts of units of a text or of a calculation's lines.
constexpr std::size_t kUnitStride = 64;

// Makes `strides` (the running count of units at every kUnitStride-th row, starting with 0)
// `count` long; units(j) counts the rows of stride j, [(j - 1) kUnitStride, j kUnitStride). Each
// stride is counted on its own first, by several threads where there are many (a million lines
// take about 50 ms of one core), then the counts are summed.
template <class F>
void CountStrides(std::vector<std::uint64_t>& strides, std::size_t count, const F& units) {
  constexpr std::size_t kStridesPerTask = 256;
  constexpr std::size_t kStridesPerThread = 2048;
  const std::size_t first = strides.size();
  if (count <= first) return;
  strides.resize(count);
  std::atomic<std::size_t> next{first};
  RunOnThreads(ThreadsFor(count - first, kStridesPerThread), [&] {
    for (std::size_t k; (k = next.fetch_add(kStridesPerTask)) < count;) {
      for (std::size_t j = k; j < std::min(count, k + kStridesPerTask); ++j) strides[j] = units(j);
    }
  });
  for (std::size_t j = first; j < count; ++j) strides[j] += strides[j - 1];
}

// The UTF-16 units of the document text of `bytes` (whole characters).
std::uint64_t UnitsOf(std::string_view bytes, TTextEncoding encoding) {
  thread_local std::u16string buffer;
  std::uint64_t units = 0;
  // In pieces, so that a long text needs no buffer of its size; a piece ends where a character
  // begins, and never between a CR and an LF.
  while (!bytes.empty()) {
    std::size_t n = std::min<std::size_t>(bytes.size(), std::size_t{1} << 16);
    if (n < bytes.size()) {
      n = CharacterStartAtOrBefore(bytes, n - 8, n, encoding);
      if (n > 0 && bytes[n - 1] == '\r') --n;
      if (n == 0) n = std::min<std::size_t>(bytes.size(), 8);
    }
    if (buffer.size() < n) buffer.resize(n);
    units += WriteDocumentText(bytes.substr(0, n), encoding, buffer.data());
    bytes.remove_prefix(n);
  }
  return units;
}

// The units of a calculation's line and its line break (the separator is one unit, whichever).
std::uint64_t PointUnits(const TCurvePoint& point) { return ResultLineLength(point) + 1; }

}  // namespace

QString DocumentText(std::string_view bytes, TTextEncoding encoding) {
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  out.truncate(static_cast<qsizetype>(WriteDocumentText(bytes, encoding, reinterpret_cast<char16_t*>(out.data()))));
  return out;
}

std::string ListBytes(QStringView document, TTextEncoding encoding) {
  const std::u16string_view units(reinterpret_cast<const char16_t*>(document.utf16()),
                                  static_cast<std::size_t>(document.size()));
  std::string out;
  out.reserve(units.size());
  if (!AppendListBytes(units, encoding, out)) {
    out.clear();
    AppendListBytes(units, TTextEncoding::Utf8, out);
  }
  return out;
}

QString ClipboardText(QString document) {
  for (QChar& c : document) {
    if (c == QChar(0x2029) || c == QChar(0xFDD3)) c = u'\n';
    else if (c == QChar(0xFDD2)) c = u'\r';
  }
  return document;
}

// Memory for the points of appended blocks, filled from the front and never changed behind that.
// Chunks grow with the list up to 32 MiB. From 2 MiB on they are aligned to the kernel's 2 MiB
// pages and advised to use them: touching fresh memory 4 KiB at a time costs more than the points
// themselves (about 10 µs a page on a virtual machine, 1.1 s for 400 MB).
struct TMemoLines::TPointChunk {
  static constexpr std::size_t kMinPoints = std::size_t{1} << 16;
  static constexpr std::size_t kMaxPoints = std::size_t{1} << 21;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  explicit TPointChunk(std::size_t points) {
    std::size_t bytes = points * sizeof(TCurvePoint);
    huge = bytes >= kHugePage;
    if (huge) {
      bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      data = static_cast<TCurvePoint*>(::operator new(bytes, std::align_val_t{kHugePage}));
      AdviseHugePages(data, bytes);
    } else {
      data = static_cast<TCurvePoint*>(::operator new(bytes));
    }
    capacity = bytes / sizeof(TCurvePoint);
  }
  ~TPointChunk() {
    if (huge)
      ::operator delete(data, std::align_val_t{kHugePage});
    else
      ::operator delete(data);
  }
  TPointChunk(const TPointChunk&) = delete;
  TPointChunk& operator=(const TPointChunk&) = delete;

  TCurvePoint* data;
  std::size_t capacity;
  std::size_t used = 0;
  bool huge;
  // The units of points [0, i * kUnitStride), made as far as they were asked for. Points behind
  // `used` never change, so the counts hold for every block that shows them.
  mutable std::vector<std::uint64_t> strides{0};

  std::uint64_t UnitsBefore(std::size_t point) const {
    CountStrides(strides, point / kUnitStride + 1, [this](std::size_t j) {
      std::uint64_t units = 0;
      for (std::size_t i = (j - 1) * kUnitStride; i < j * kUnitStride; ++i) units += PointUnits(data[i]);
      return units;
    });
    std::uint64_t units = strides[point / kUnitStride];
    for (std::size_t i = point / kUnitStride * kUnitStride; i < point; ++i) units += PointUnits(data[i]);
    return units;
  }
};

// Bytes of text with the end of each of its rows but the last; shared by the blocks that show rows
// of it and never changed.
struct TMemoLines::TText {
  std::string bytes;
  // The end of each row, times two, plus one when it ends at a joint rather than at a CR LF.
  std::vector<std::size_t> ends;
  // The rows that end at a joint, in order.
  std::vector<std::size_t> jointRows;

  // `joined`: the text's end is a joint, the place where its last line goes on in the next block.
  TText(std::string text, TTextEncoding encoding, bool joined) : bytes(std::move(text)) {
    ends.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + (joined ? 1 : 0));
    AdviseHugePages(ends.data(), ends.capacity() * sizeof(std::size_t));
    std::size_t rowStart = 0;
    for (std::size_t from = 0;;) {
      const std::size_t lf = bytes.find('\n', from);
      if (lf == std::string::npos) break;
      if (lf > 0 && bytes[lf - 1] == '\r') {
        CutRow(rowStart, lf - 1, encoding);
        ends.push_back((lf - 1) << 1);
        rowStart = lf + 1;
      }
      from = lf + 1;
    }
    CutRow(rowStart, bytes.size(), encoding);
    if (joined && rowStart < bytes.size()) AddJoint(bytes.size());
  }

  // Where the row after the one that ends at `end` (an entry of ends) starts: past the CR LF, or
  // right there at a joint.
  static std::size_t NextRowStart(std::size_t end) { return (end >> 1) + ((end & 1) != 0 ? 0 : 2); }
  // Where row r starts and ends; the row after the last break or joint is the text's tail.
  std::size_t RowStart(std::size_t r) const { return r == 0 ? 0 : NextRowStart(ends[r - 1]); }
  std::size_t RowEnd(std::size_t r) const { return r < ends.size() ? ends[r] >> 1 : bytes.size(); }
  bool IsJoint(std::size_t r) const { return r < ends.size() && (ends[r] & 1) != 0; }
  std::size_t JointsIn(std::size_t first, std::size_t last) const {
    return static_cast<std::size_t>(std::lower_bound(jointRows.begin(), jointRows.end(), last) -
                                    std::lower_bound(jointRows.begin(), jointRows.end(), first));
  }
  // The units of rows [0, r) with their breaks; r past the last break takes the tail too.
  std::uint64_t UnitsBefore(std::size_t r, TTextEncoding encoding) const {
    if (strides.empty()) {
      strides.push_back(0);
      CountStrides(strides, ends.size() / kUnitStride + 1, [this, encoding](std::size_t j) {
        const std::size_t from = RowStart((j - 1) * kUnitStride);
        return UnitsOf(std::string_view(bytes).substr(from, RowStart(j * kUnitStride) - from), encoding);
      });
    }
    const std::size_t k = std::min(r / kUnitStride, strides.size() - 1);
    const std::size_t from = RowStart(k * kUnitStride);
    const std::size_t to = r <= ends.size() ? RowStart(r) : bytes.size();
    return strides[k] + UnitsOf(std::string_view(bytes).substr(from, to - from), encoding);
  }
  mutable std::vector<std::uint64_t> strides;

  // The row that holds the byte at `offset`; a joint's place belongs to the row after it.
  std::size_t RowAt(std::size_t offset) const {
    return static_cast<std::size_t>(std::partition_point(ends.begin(), ends.end(), [offset](std::size_t end) {
                                      return NextRowStart(end) <= offset;
                                    }) - ends.begin());
  }

 private:
  void AddJoint(std::size_t at) {
    jointRows.push_back(ends.size());
    ends.push_back((at << 1) | 1);
  }
  // Cuts the line [start, end) into rows of at most kRowBytes: after the last space in the second
  // half of a row where there is one, so that words stay whole, else before the character that
  // would cross the limit; and never inside what reads as one character (a letter and its
  // accents, a flag, an emoji with its skin tone), so that each row's caret stops are the line's.
  void CutRow(std::size_t start, std::size_t end, TTextEncoding encoding) {
    while (end - start > kRowBytes) {
      std::size_t cut = CharacterStartAtOrBefore(bytes, start, start + kRowBytes, encoding);
      const void* space = ::memrchr(bytes.data() + start + kRowBytes / 2, ' ', kRowBytes / 2);
      if (space != nullptr) cut = static_cast<std::size_t>(static_cast<const char*>(space) - bytes.data()) + 1;
      if (cut <= start) cut = start + kRowBytes;
      else cut = GraphemeStartAtOrBefore(start, end, cut, encoding);
      AddJoint(cut);
      start = cut;
    }
  }
  // The last place at or before `cut` (a character's start in the line [start, end), which starts
  // with a grapheme) where a grapheme begins, or `cut` when none does after `start`: a row that is
  // one grapheme is cut between its characters.
  std::size_t GraphemeStartAtOrBefore(std::size_t start, std::size_t end, std::size_t cut,
                                      TTextEncoding encoding) const {
    // Every character that joins the one before it, or that the next one joins (a prepended
    // sign), lies beyond ASCII; a Shift-JIS character joins none that follows it.
    const auto ascii = [this](std::size_t at) { return static_cast<unsigned char>(bytes[at]) < 0x80; };
    if (ascii(cut) && (encoding == TTextEncoding::ShiftJis || ascii(cut - 1))) return cut;
    // The row so far and the character after the cut, as the screen reads them.
    const std::size_t after = CharacterStartAtOrBefore(bytes, cut, std::min(end, cut + 8), encoding);
    const std::string_view view(bytes);
    const QString before = DocumentText(view.substr(start, cut - start), encoding);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, before + DocumentText(view.substr(cut, after - cut), encoding));
    finder.setPosition(before.size());
    if (finder.isAtBoundary()) return cut;
    const qsizetype units = finder.toPreviousBoundary();
    if (units <= 0) return cut;
    // Back from units to bytes, character by character.
    std::size_t at = start;
    for (qsizetype counted = 0; counted < units;) {
      std::size_t next = at + 1;
      while (next < cut && CharacterStartAtOrBefore(bytes, at, next, encoding) != next) ++next;
      counted += DocumentText(view.substr(at, next - at), encoding).size();
      at = next;
    }
    return at;
  }
};

// One piece of the text: points of a calculation, one row each, or rows [first, first + breakCount)
// of a shared text, each followed by its CR LF or joint, and the text's tail after them when `tail`
// is set (only the last block of a list has a row without either). A block is never changed once it is
// in a list: lists share them.
struct TMemoLines::TBlock {
  std::shared_ptr<const TPointChunk> chunk;
  const TCurvePoint* points = nullptr;
  std::size_t pointCount = 0;
  char separator = '.';
  std::shared_ptr<const TText> text;
  std::size_t first = 0;
  std::size_t breakCount = 0;
  // The joints among the breaks.
  std::size_t joints = 0;
  bool tail = false;
  // The block's units (see TMemoLines::Units), once counted.
  mutable std::uint64_t units = UINT64_MAX;

  bool IsText() const { return text != nullptr; }
  bool IsJointAt(std::size_t i) const { return IsText() && text->IsJoint(first + i); }
  std::size_t Rows() const { return IsText() ? breakCount : pointCount; }
  // Offsets in text->bytes of the start of block row i, and of the end of rows [0, i) with their
  // breaks (the tail included when i is past the breaks).
  std::size_t RowStart(std::size_t i) const { return text->RowStart(first + i); }
  std::size_t EndOfRows(std::size_t i) const { return i <= breakCount ? RowStart(i) : text->bytes.size(); }
  std::string_view TextRow(std::size_t i) const {
    const std::size_t start = RowStart(i);
    return std::string_view(text->bytes).substr(start, text->RowEnd(first + i) - start);
  }
  std::size_t TailBytes() const { return tail ? text->bytes.size() - RowStart(breakCount) : 0; }
  std::size_t Bytes() const { return IsText() ? EndOfRows(breakCount + (tail ? 1 : 0)) - RowStart(0) : 0; }

  // Rows [from, to) of this block as a block of their own; `to` past the breaks takes the tail.
  std::shared_ptr<const TBlock> Rows(std::size_t from, std::size_t to) const {
    auto part = std::make_shared<TBlock>(*this);
    if (IsText()) {
      part->first = first + from;
      part->breakCount = std::min(to, breakCount) - from;
      part->tail = tail && to > breakCount;
      part->joints = text->JointsIn(part->first, part->first + part->breakCount);
    } else {
      part->points = points + from;
      part->pointCount = to - from;
    }
    return part;
  }
};

TMemoLines::TMemoLines() = default;

void TMemoLines::Clear() {
  UnitsChanged();
  blocks_.clear();
  firstRows_.clear();
  breaks_ = 0;
  joints_ = 0;
  chunk_.reset();
  points_ = 0;
  encoding_ = TTextEncoding::Utf8;
}

std::size_t TMemoLines::TailBytes() const { return blocks_.empty() ? 0 : blocks_.back()->TailBytes(); }

void TMemoLines::Push(std::shared_ptr<const TBlock> block) {
  UnitsChanged();
  firstRows_.push_back(breaks_);
  breaks_ += block->Rows();
  joints_ += block->joints;
  blocks_.push_back(std::move(block));
}

void TMemoLines::EndWithBreak() {
  if (TailBytes() == 0) return;
  // Blocks are shared with copies of the list, so the last one is replaced, never changed: by its
  // rows without the tail, and the tail with a CR LF as a text of its own.
  const std::shared_ptr<const TBlock> last = blocks_.back();
  blocks_.pop_back();
  firstRows_.pop_back();
  breaks_ = firstRows_.empty() ? 0 : firstRows_.back() + blocks_.back()->Rows();
  joints_ -= last->joints;
  if (last->breakCount != 0) Push(last->Rows(0, last->breakCount));
  PushText(std::string(last->TextRow(last->breakCount)) + "\r\n");
}

void TMemoLines::PushText(std::string text, bool joined) {
  auto block = std::make_shared<TBlock>();
  block->text = std::make_shared<const TText>(std::move(text), encoding_, joined);
  block->breakCount = block->text->ends.size();
  block->joints = block->text->jointRows.size();
  block->tail = block->text->RowStart(block->breakCount) < block->text->bytes.size();
  Push(std::move(block));
}

std::size_t TMemoLines::ByteOfColumn(std::string_view row, qsizetype column, bool after) const {
  // Rows are short (at most kRowBytes): a walk over their characters.
  qsizetype units = 0;
  std::size_t at = 0;
  while (at < row.size() && units < column) {
    std::size_t next = at + 1;
    while (next < row.size() && CharacterStartAtOrBefore(row, at, next, encoding_) != next) ++next;
    const qsizetype width = static_cast<qsizetype>(DocumentText(row.substr(at, next - at), encoding_).size());
    if (units + width > column && !after) break;
    units += width;
    at = next;
  }
  return at;
}

TMemoPosition TMemoLines::Replace(TMemoPosition from, TMemoPosition to, std::string_view inserted, TChange* change) {
  if (to < from) std::swap(from, to);
  const TMemoPosition end = End();
  if (end < to) to = end;
  if (end < from) from = end;
  // The rows the change touches become one new text: what stays of them around what goes in, with
  // the rows joined to them on either side, so that no row is left empty or cut short between
  // joints.
  const std::size_t firstRow = from.row > 0 && IsJoined(from.row - 1) ? from.row - 1 : from.row;
  const std::size_t lastRow = IsJoined(to.row) ? to.row + 1 : to.row;
  const auto appendRow = [this](std::size_t row, std::string& out) {
    WriteRows(row, row + 1, "", [&out](std::string_view piece) {
      out.append(piece);
      return true;
    });
  };
  std::string middle;
  if (firstRow < from.row) appendRow(firstRow, middle);
  // What stays of the two rows is their own bytes, cut at the columns: never the bytes of their
  // characters written anew, which may differ (code page 932 has two forms of some characters).
  std::string fromRow;
  appendRow(from.row, fromRow);
  std::string toRow;
  if (to.row == from.row) toRow = fromRow;
  else appendRow(to.row, toRow);
  middle.append(fromRow, 0, ByteOfColumn(fromRow, from.column, false));
  middle.append(inserted);
  const std::size_t insertedEnd = middle.size();
  middle.append(toRow, ByteOfColumn(toRow, to.column, true));
  if (lastRow > to.row) appendRow(lastRow, middle);
  const bool joined = IsJoined(lastRow);
  if (lastRow < breaks_ && !joined) middle += "\r\n";

  const std::vector<std::shared_ptr<const TBlock>> blocks = std::move(blocks_);
  const std::vector<std::size_t> firstRows = std::move(firstRows_);
  blocks_.clear();
  firstRows_.clear();
  breaks_ = 0;
  joints_ = 0;
  const auto keep = [&](std::size_t fromRow, std::size_t toRow) {  // rows [fromRow, toRow), tail included
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const TBlock& block = *blocks[b];
      const std::size_t rows = block.Rows() + (block.TailBytes() != 0 ? 1 : 0);
      const std::size_t lo = std::max(fromRow, firstRows[b]) - firstRows[b];
      const std::size_t hi = std::min(toRow, firstRows[b] + rows) - std::min(toRow, firstRows[b]);
      if (lo >= hi) continue;
      Push(lo == 0 && hi == rows ? blocks[b] : block.Rows(lo, hi));
    }
  };
  keep(0, firstRow);
  TMemoPosition after{firstRow, 0};
  if (!middle.empty()) {
    PushText(std::move(middle), joined);
    // The inserted bytes may end inside a character or a CR LF they make with what follows them
    // (a lone CR before an LF): the place is then before it.
    const TText& text = *blocks_.back()->text;
    const std::size_t row = text.RowAt(insertedEnd);
    const std::size_t start = text.RowStart(row);
    const std::size_t end = CharacterStartAtOrBefore(text.bytes, start, std::min(insertedEnd, text.RowEnd(row)), encoding_);
    after = {firstRow + row, DocumentText(std::string_view(text.bytes).substr(start, end - start), encoding_).size()};
  }
  keep(lastRow + 1, SIZE_MAX);
  if (change != nullptr) {
    // The blocks before and after the edit are the very same ones: only those between differ.
    std::size_t same = 0;
    while (same < blocks.size() && same < blocks_.size() && blocks[same] == blocks_[same]) ++same;
    std::size_t sameEnd = 0;
    while (sameEnd < blocks.size() - same && sameEnd < blocks_.size() - same &&
           blocks[blocks.size() - 1 - sameEnd] == blocks_[blocks_.size() - 1 - sameEnd]) {
      ++sameEnd;
    }
    change->at = same;
    change->before.assign(blocks.begin() + static_cast<std::ptrdiff_t>(same),
                          blocks.end() - static_cast<std::ptrdiff_t>(sameEnd));
    change->after.assign(blocks_.begin() + static_cast<std::ptrdiff_t>(same),
                         blocks_.end() - static_cast<std::ptrdiff_t>(sameEnd));
  }
  return after;
}

void TMemoLines::Revert(const TChange& change, bool redo) {
  UnitsChanged();
  const auto& out = redo ? change.before : change.after;
  const auto& in = redo ? change.after : change.before;
  const auto at = static_cast<std::ptrdiff_t>(change.at);
  blocks_.erase(blocks_.begin() + at, blocks_.begin() + at + static_cast<std::ptrdiff_t>(out.size()));
  blocks_.insert(blocks_.begin() + at, in.begin(), in.end());
  for (const auto& block : out) joints_ -= block->joints;
  for (const auto& block : in) joints_ += block->joints;
  firstRows_.resize(change.at);
  breaks_ = change.at == 0 ? 0 : firstRows_.back() + blocks_[change.at - 1]->Rows();
  for (std::size_t b = change.at; b < blocks_.size(); ++b) {
    firstRows_.push_back(breaks_);
    breaks_ += blocks_[b]->Rows();
  }
}

void TMemoLines::AppendPoints(const std::vector<TCurvePoint>& points, char separator) {
  if (points.empty()) return;
  EndWithBreak();
  const std::size_t n = points.size();
  if (!chunk_ || chunk_->capacity - chunk_->used < n) {
    chunk_ = std::make_shared<TPointChunk>(
        std::max(n, std::clamp(points_, TPointChunk::kMinPoints, TPointChunk::kMaxPoints)));
  }
  TCurvePoint* at = chunk_->data + chunk_->used;
  std::copy(points.begin(), points.end(), at);
  chunk_->used += n;
  points_ += n;
  auto block = std::make_shared<TBlock>();
  block->chunk = chunk_;
  block->points = at;
  block->pointCount = n;
  block->separator = separator;
  Push(std::move(block));
}

void TMemoLines::AppendText(std::string text) {
  if (text.empty()) return;
  EndWithBreak();
  PushText(std::move(text));
}

std::size_t TMemoLines::BlockOf(std::size_t row) const {
  const auto after = std::upper_bound(firstRows_.begin(), firstRows_.end(), row);
  return static_cast<std::size_t>(after - firstRows_.begin()) - 1;
}

QString TMemoLines::Row(std::size_t row) const {
  if (blocks_.empty() || row > breaks_) return {};
  if (row == breaks_) {
    const TBlock& last = *blocks_.back();
    if (last.TailBytes() == 0) return {};
    return DocumentText(last.TextRow(last.breakCount), encoding_);
  } else {
    const std::size_t b = BlockOf(row);
    const TBlock& block = *blocks_[b];
    const std::size_t i = row - firstRows_[b];
    if (block.IsText()) return DocumentText(block.TextRow(i), encoding_);
    char line[kMaxResultLineLength];
    const std::size_t n = WriteResultLine(block.points[i], block.separator, line);
    return QString::fromLatin1(line, static_cast<qsizetype>(n));
  }
}

bool TMemoLines::IsJoined(std::size_t row) const {
  if (joints_ == 0 || row >= breaks_) return false;
  const std::size_t b = BlockOf(row);
  return blocks_[b]->IsJointAt(row - firstRows_[b]);
}

TMemoPosition TMemoLines::End() const { return {breaks_, Row(breaks_).size()}; }

bool TMemoLines::WriteRows(std::size_t first, std::size_t last, std::string_view lineBreak,
                           const TSink& sink) const {
  last = std::min(last, breaks_ + 1);
  if (first >= last || blocks_.empty()) return true;
  TChunkWriter out(sink);
  const bool crlf = lineBreak == "\r\n";
  for (std::size_t b = BlockOf(first); b < blocks_.size() && out.ok(); ++b) {
    const TBlock& block = *blocks_[b];
    const std::size_t base = firstRows_[b];
    if (base >= last) break;
    // The block's rows in range; the tail is a row past the block's breaks.
    const std::size_t from = std::max(first, base) - base;
    const std::size_t rows = block.Rows() + (block.TailBytes() != 0 ? 1 : 0);
    const std::size_t to = std::min(last - base, rows);
    if (from >= to) continue;
    if (block.IsText() && crlf) {
      // The block's own bytes already hold the rows with their CR LF.
      const std::size_t start = block.RowStart(from);
      out.Put(std::string_view(block.text->bytes).substr(start, block.EndOfRows(to) - start));
    } else if (block.IsText()) {
      for (std::size_t i = from; i < to && out.ok(); ++i) {
        out.Put(block.TextRow(i));
        if (i < block.breakCount && !block.IsJointAt(i)) out.Put(lineBreak);
      }
    } else {
      const std::size_t room = kMaxRowBytes + lineBreak.size();
      for (std::size_t i = from; i < to; ++i) {
        char* at = out.Room(room);
        const std::size_t n = WriteRowBytes(block.points[i], block.separator, at);
        std::memcpy(at + n, lineBreak.data(), lineBreak.size());
        out.Commit(n + lineBreak.size());
        if ((i & 1023) == 0 && !out.ok()) break;
      }
    }
  }
  return out.Flush();
}

bool TMemoLines::Write(const TSink& sink) const { return WriteRows(0, RowCount(), "\r\n", sink); }

std::string TMemoLines::Text() const {
  // An upper bound for the reservation: pages of it that no byte reaches are never touched. The
  // rest is written once, in 2 MiB pages where the kernel has them (see TPointChunk).
  std::size_t bound = 0;
  for (const auto& block : blocks_) {
    bound += block->IsText() ? block->Bytes() : block->pointCount * (kMaxRowBytes + 2);
  }
  std::string text;
  text.reserve(bound);
  AdviseHugePages(text.data(), text.capacity());
  Write([&text](std::string_view piece) {
    text.append(piece);
    return true;
  });
  return text;
}

std::string TMemoLines::Slice(TMemoPosition from, TMemoPosition to, std::string_view lineBreak) const {
  if (to < from) std::swap(from, to);
  const TMemoPosition end = End();
  if (end < to) to = end;
  if (to <= from) return {};
  const QString first = Row(from.row);
  const qsizetype start = std::clamp<qsizetype>(from.column, 0, first.size());
  if (from.row == to.row) {
    return ListBytes(QStringView(first).mid(start, std::clamp<qsizetype>(to.column, start, first.size()) - start), encoding_);
  }
  std::string out = ListBytes(QStringView(first).mid(start), encoding_);
  if (!IsJoined(from.row)) out.append(lineBreak);
  WriteRows(from.row + 1, to.row, lineBreak, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  const QString last = Row(to.row);
  out += ListBytes(QStringView(last).left(std::clamp<qsizetype>(to.column, 0, last.size())), encoding_);
  return out;
}

std::uint64_t TMemoLines::UnitsInBlock(std::size_t b, std::size_t row) const {
  const TBlock& block = *blocks_[b];
  if (!block.IsText()) {
    const auto first = static_cast<std::size_t>(block.points - block.chunk->data);
    return block.chunk->UnitsBefore(first + row) - block.chunk->UnitsBefore(first);
  }
  const std::size_t last = row > block.breakCount ? block.text->ends.size() + 1 : block.first + row;
  return block.text->UnitsBefore(last, encoding_) - block.text->UnitsBefore(block.first, encoding_);
}

std::uint64_t TMemoLines::Units() const {
  if (unitsBefore_.empty()) {
    // Each chunk's points are counted in one go, as far as the blocks still to count show them,
    // so that a long run is shared among threads rather than counted a block at a time.
    const TPointChunk* chunk = nullptr;
    std::size_t end = 0;
    for (const auto& block : blocks_) {
      if (block->IsText() || block->units != UINT64_MAX) continue;
      if (block->chunk.get() != chunk) {
        if (chunk != nullptr) chunk->UnitsBefore(end);
        chunk = block->chunk.get();
        end = 0;
      }
      end = std::max(end, static_cast<std::size_t>(block->points - chunk->data) + block->pointCount);
    }
    if (chunk != nullptr) chunk->UnitsBefore(end);
    unitsBefore_.reserve(blocks_.size() + 1);
    unitsBefore_.push_back(0);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      const TBlock& block = *blocks_[b];
      if (block.units == UINT64_MAX) block.units = UnitsInBlock(b, block.Rows() + (block.TailBytes() != 0 ? 1 : 0));
      unitsBefore_.push_back(unitsBefore_.back() + block.units);
    }
  }
  return unitsBefore_.back();
}

std::uint64_t TMemoLines::UnitsBefore(std::size_t row) const {
  Units();
  if (blocks_.empty() || row == 0) return 0;
  row = std::min(row, breaks_);
  const std::size_t b = BlockOf(row);
  return unitsBefore_[b] + UnitsInBlock(b, row - firstRows_[b]);
}

TMemoPosition TMemoLines::PositionAt(std::uint64_t units) const {
  if (units >= Units()) return End();
  const std::size_t b = static_cast<std::size_t>(
      std::upper_bound(unitsBefore_.begin() + 1, unitsBefore_.end() - 1, units) - unitsBefore_.begin() - 1);
  const TBlock& block = *blocks_[b];
  const std::size_t rows = block.Rows() + (block.TailBytes() != 0 ? 1 : 0);
  // In the rows of the block's text or chunk: the kept count at or before the place, then row by
  // row from there.
  std::size_t first = 0;
  std::uint64_t target = 0;
  const std::vector<std::uint64_t>* strides = nullptr;
  std::function<std::uint64_t(std::size_t)> before;
  std::function<std::uint64_t(std::size_t)> rowUnits;
  if (block.IsText()) {
    const TText& text = *block.text;
    first = block.first;
    before = [&](std::size_t r) { return text.UnitsBefore(r, encoding_); };
    rowUnits = [&](std::size_t r) {
      const std::size_t start = text.RowStart(r);
      const bool broken = r < text.ends.size() && !text.IsJoint(r);
      return UnitsOf(std::string_view(text.bytes).substr(start, text.RowEnd(r) - start), encoding_) + (broken ? 1 : 0);
    };
    strides = &text.strides;
  } else {
    const TPointChunk& chunk = *block.chunk;
    first = static_cast<std::size_t>(block.points - chunk.data);
    before = [&](std::size_t i) { return chunk.UnitsBefore(i); };
    rowUnits = [&](std::size_t i) { return PointUnits(chunk.data[i]); };
    strides = &chunk.strides;
  }
  const std::size_t last = first + rows;
  target = units - unitsBefore_[b] + before(first);
  before(last - 1);
  const std::size_t k = static_cast<std::size_t>(std::upper_bound(strides->begin(), strides->end(), target) - strides->begin()) - 1;
  std::size_t r = std::clamp(k * kUnitStride, first, last - 1);
  std::uint64_t at = before(r);
  while (r + 1 < last) {
    const std::uint64_t next = at + rowUnits(r);
    if (next > target) break;
    at = next;
    ++r;
  }
  const std::size_t row = firstRows_[b] + (r - first);
  return {row, std::min(static_cast<qsizetype>(target - at), Row(row).size())};
}

}  // namespace tsc
