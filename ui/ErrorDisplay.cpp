#include "ui/ErrorDisplay.h"

namespace tsc {

namespace {

// Characters of UTF-8 text are counted by their first bytes: every byte but 0x80 … 0xBF.
bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

QString FromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The message as the box shows it: whole, or its two ends around the count of what is left out.
QString ShownPart(std::string_view message) {
  // Byte offsets where the head ends and the tail starts, found without reading the middle unless
  // the message is short enough to show whole.
  std::size_t head = 0;
  for (std::size_t seen = 0; head < message.size(); ++head) {
    if (StartsCharacter(message[head]) && seen++ == kErrorBoxEndCharacters) break;
  }
  std::size_t tail = message.size();
  for (std::size_t seen = 0; tail > head && seen < kErrorBoxEndCharacters;) {
    if (StartsCharacter(message[--tail])) ++seen;
  }
  std::size_t left = 0;
  for (std::size_t i = head; i < tail; ++i) left += StartsCharacter(message[i]) ? 1 : 0;
  if (left + 2 * kErrorBoxEndCharacters <= kErrorBoxWholeCharacters) return FromUtf8(message);
  return FromUtf8(message.substr(0, head)) + QStringLiteral("…\n（%1 文字省略）\n…").arg(left) +
         FromUtf8(message.substr(tail));
}

}  // namespace

QString ErrorBoxText(std::string_view message) {
  QString text = ShownPart(message);
  // The last byte decides: a byte of 0x80 or more belongs to a character beyond ASCII, whose code
  // is above 0x2E too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += QLatin1Char('.');
  return text;
}

QString ProgramFileName(const QString& programPath) {
  return programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ApplicationTitle(const QString& programPath) {
  QString name = ProgramFileName(programPath);
  if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0) name.truncate(dot);
  return name.left(1) + name.mid(1).toLower();
}

}  // namespace tsc
