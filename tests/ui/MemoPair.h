// The result list and a QPlainTextEdit set up alike (font, size, wrapping, scroll bar) over the
// same text, for tests that compare the two.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTest>
#include <QTextOption>

#include <gtest/gtest.h>

#include <memory>

#include "ui/Controls.h"
#include "ui/memo/Memo.h"

namespace tsc {

struct TMemoEditorPair {
  std::unique_ptr<TMemo> memo = std::make_unique<TMemo>();
  std::unique_ptr<QPlainTextEdit> editor = std::make_unique<QPlainTextEdit>();

  // Both shown with `text`, which the list holds with CR LF line ends.
  explicit TMemoEditorPair(const QString& text) {
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (QWidget* w : {static_cast<QWidget*>(memo.get()), static_cast<QWidget*>(editor.get())}) {
      w->setFont(JapaneseGothicFont(kWindowFontPixels));
      w->resize(297, 209);
      w->show();
    }
    EXPECT_TRUE(QTest::qWaitForWindowExposed(memo.get()));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    memo->SetText(crlf.toStdString());
    editor->setPlainText(text);
  }
};

}  // namespace tsc
