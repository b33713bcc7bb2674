// The result list's lines: the points of a calculation, two doubles a line, and blocks of text
// with an index of their rows. A line's text is made when it is
// asked for, so a list of ten million lines costs its points and no formatted text.
#pragma once

#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc/CurvePoint.h"
#include "resultfile/TextEncoding.h"

namespace tsc {

// The document text of list bytes (see TextEncoding.h), as a QString.
QString DocumentText(std::string_view bytes, TTextEncoding encoding);
// The list bytes of document text in `encoding`; when the text holds a character that the
// encoding lacks (something typed into a Shift-JIS list that code page 932 has no form for), the
// whole text is written in UTF-8, so that no character is lost.
std::string ListBytes(QStringView document, TTextEncoding encoding);
// Document text as the clipboard takes it: LF between lines, a lone CR or LF given back.
QString ClipboardText(QString document);

// The longest row the view lays out, in bytes. A longer line of the text is held as several rows
// joined without a break (see TMemoLines), so that every row fits the box once wrapped and costs
// the view a fraction of a millisecond to lay out, however long the line.
inline constexpr std::size_t kRowBytes = 256;

// A place in the text: a row (see TMemoLines) and a column in the row's document text (UTF-16
// units, see Row).
struct TMemoPosition {
  std::size_t row = 0;
  qsizetype column = 0;
  auto operator<=>(const TMemoPosition&) const = default;
};

// The text is the rows, each but the last followed by a CR LF or by a joint: no byte, only the
// place where a line longer than kRowBytes goes on in the next row. Rows are the lines between CR
// LF breaks, cut at joints into pieces of at most kRowBytes (a piece ends after a space where one
// is near, and never inside a character); the last row, after the last break, may be empty.
// Copying a TMemoLines is cheap (its blocks are shared and
// never change), so a copy can stand for the text as it was, for a clipboard that is read later.
class TMemoLines {
 public:
  struct TBlock;
  // Receives the text in pieces, in order; returning false stops the writing.
  using TSink = std::function<bool(std::string_view)>;

  TMemoLines();

  void Clear();
  // The result lines of `points`, written with `separator`, each followed by CR LF. When the text
  // is not empty and does not end in CR LF, a CR LF goes in first.
  void AppendPoints(const std::vector<TCurvePoint>& points, char separator);
  // Appends list bytes, after a CR LF as AppendPoints does. They are kept as they are.
  void AppendText(std::string text);
  // What an edit changed: the blocks from `at` on that it took out and the ones it put in their
  // place. Holding one costs the blocks the edit touched, not the list.
  struct TChange {
    std::size_t at = 0;
    std::vector<std::shared_ptr<const TBlock>> before;
    std::vector<std::shared_ptr<const TBlock>> after;
  };
  // Replaces the text from `from` to `to` (in either order, kept inside the text) with list
  // bytes, and returns the place after the inserted bytes; `change`, when given, gets what
  // changed, for Undo. Costs the rows it touches and the number of blocks, never the length of
  // the list or of a line.
  TMemoPosition Replace(TMemoPosition from, TMemoPosition to, std::string_view inserted, TChange* change = nullptr);
  // Takes an edit back (the blocks of `change.after` give way to `change.before`), or makes it
  // again (`redo`). Costs the number of blocks.
  void Revert(const TChange& change, bool redo = false);
  // How the text's bytes read; the points are ASCII (Latin-1 with an unusual separator).
  TTextEncoding Encoding() const { return encoding_; }
  void SetEncoding(TTextEncoding encoding) { encoding_ = encoding; }

  bool IsEmpty() const { return breaks_ == 0 && TailBytes() == 0; }
  // Lines as a line list counts them: the CR LF breaks, and the last line when it is not empty.
  std::size_t LineCount() const { return breaks_ - joints_ + (TailBytes() != 0 ? 1 : 0); }
  // Rows: one more than the breaks and joints.
  std::size_t RowCount() const { return breaks_ + 1; }
  // Whether `row` goes on in the next row (ends at a joint, not at a CR LF or the end).
  bool IsJoined(std::size_t row) const;
  std::size_t BlockCount() const { return blocks_.size(); }

  // A row as the box shows it (DocumentText; result lines are Latin-1). Rows past the end are
  // empty.
  QString Row(std::size_t row) const;
  TMemoPosition End() const;

  // Places as counts of UTF-16 units of the document text, the way Qt's plain text editor counts
  // them: each row's units, one for each line break, none for a joint. Counting needs each line's
  // length once: text is measured once per opened or typed text, a calculation's lines are
  // formatted once (about 0.4 µs a line), and what was counted is kept with the shared blocks, so
  // after an edit only the rows it wrote are measured again. Later calls cost at most a few dozen
  // rows. UnitsBefore(row) is where the row starts; Units() the whole text's count.
  std::uint64_t UnitsBefore(std::size_t row) const;
  std::uint64_t Units() const;
  // The place `units` units into the text (kept inside it); a place on a line break is the end
  // of the row before it.
  TMemoPosition PositionAt(std::uint64_t units) const;

  // The whole text, CR LF breaks: the same bytes as Text().
  bool Write(const TSink& sink) const;
  std::string Text() const;
  // The text from `from` to `to` (in either order), with each break written as `lineBreak`.
  std::string Slice(TMemoPosition from, TMemoPosition to, std::string_view lineBreak) const;

 private:
  struct TText;
  struct TPointChunk;
  // Writes rows [first, last) of the text, each complete row followed by lineBreak.
  bool WriteRows(std::size_t first, std::size_t last, std::string_view lineBreak, const TSink& sink) const;
  std::size_t BlockOf(std::size_t row) const;
  // The byte of `row` (a row's bytes, whole characters) where its document text reaches `column`
  // UTF-16 units; inside a character, its start, or with `after` its end.
  std::size_t ByteOfColumn(std::string_view row, qsizetype column, bool after) const;
  std::size_t TailBytes() const;
  void EndWithBreak();
  void Push(std::shared_ptr<const TBlock> block);
  // A text block of `text`; `joined` when its end is a joint rather than the end of a line.
  void PushText(std::string text, bool joined = false);

  // Units of rows [0, row) of block b (row may be its tail, past its breaks).
  std::uint64_t UnitsInBlock(std::size_t b, std::size_t row) const;
  // The units before each block, and a last entry for the whole text; made again after a change.
  mutable std::vector<std::uint64_t> unitsBefore_;
  void UnitsChanged() { unitsBefore_.clear(); }

  std::vector<std::shared_ptr<const TBlock>> blocks_;
  // The first row of each block.
  std::vector<std::size_t> firstRows_;
  // Breaks and joints, and the joints among them.
  std::size_t breaks_ = 0;
  std::size_t joints_ = 0;
  // Where the next points go, and how many the list holds.
  std::shared_ptr<TPointChunk> chunk_;
  std::size_t points_ = 0;
  TTextEncoding encoding_ = TTextEncoding::Utf8;
};

}  // namespace tsc
