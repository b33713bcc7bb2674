// What a screen reader reads of the result list: its text, caret and selection, by character,
// word, screen line, sentence and line, and edits through the list's own edit path (Undo takes
// them back, a character the list's encoding lacks is refused as when typed).
//
// Offsets are UTF-16 units of the whole text, as Qt's plain text editor counts them: a line break
// is one unit, the joint between the rows of a line longer than 256 bytes none. They are answered
// from the list's count of units (TMemoLines::UnitsBefore), never from the whole text, so a call
// costs a few rows whatever the list's size. Qt's interface counts in int: a text of more than
// 2^31 - 1 units reports that many, and its end beyond them cannot be reached by offset.
// Words and sentences are found in the line around the offset, as far as 4,096 units either side
// of the row that holds it, so they go on over the joints of a long line (only a longer word or
// sentence is cut there). Screen lines are the row's: each row of a long line starts one.
#pragma once

#include <QAccessibleWidget>

#include "ui/memo/MemoLines.h"

namespace tsc {

class TMemoView;

// The offset of a place: its units from the text's start, at most INT_MAX.
int AccessibleOffset(const TMemoLines& lines, TMemoPosition at);

// Installs the factory that gives every TMemoView its interface (once; the view calls it).
void InstallMemoAccessibility();

class TMemoAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  explicit TMemoAccessible(TMemoView* view);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  // The value is the text when it is under kValueUnits units, else the caret's row.
  QString text(QAccessible::Text kind) const override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

  static constexpr int kValueUnits = 1 << 16;

 private:
  TMemoView* View() const;
  // [start, end) of the boundary around `offset`, as Qt's text widgets find it.
  std::pair<int, int> Boundaries(int offset, QAccessible::TextBoundaryType type) const;
};

}  // namespace tsc
