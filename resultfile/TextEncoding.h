// The result list's text is bytes, kept exactly as Open read them or as the list was given them;
// the editor and the screen work in UTF-16. This is the one place that maps one to the other.
//
// Bytes -> document text (ToDocumentText):
//   - CR LF is the line break, U+2029 (the editor's paragraph end). A CR or LF that is not part of
//     a CR LF is kept inside its line as U+FDD2 or U+FDD3.
//   - Every character of the text's encoding is decoded: UTF-8, or Shift-JIS (code page 932) for
//     the older Japanese files that are not UTF-8. A UTF-8 byte-order mark stays a character.
//   - A byte that begins no character of the encoding, and the bytes of a character the editor
//     reserves for itself (U+2029, U+FDD0 to U+FDD3), become U+DC00 + the byte: a lone low
//     surrogate, which no decoded text and no keyboard makes (the escape of PEP 383).
// Document text -> bytes (FromDocumentText) is the exact inverse, so Open then Save gives back
// every byte. A character the user typed is written in the text's encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tsc {

enum class TTextEncoding { Utf8, ShiftJis };

// UTF-8 unless the text is not UTF-8 and Shift-JIS decodes more of it: ASCII, UTF-8 and an empty
// text are UTF-8, "\x89\xb7\x93\x78" (温度 in Shift-JIS) is Shift-JIS, Latin-1 "caf\xe9" is UTF-8
// with one escaped byte.
TTextEncoding DetectEncoding(std::string_view bytes);

// Writes the document text of `bytes` to `out`, which has room for bytes.size() units (no byte
// makes more than one), and returns the units written. Characters are never cut: the caller hands
// over whole rows or whole texts.
std::size_t WriteDocumentText(std::string_view bytes, TTextEncoding encoding, char16_t* out);
std::u16string ToDocumentText(std::string_view bytes, TTextEncoding encoding);

// Appends the bytes of document text to `out`; U+2029 becomes CR LF. Returns false when a
// character has no form in `encoding` (a Shift-JIS text given a character that code page 932
// lacks); what was appended is then incomplete. UTF-8 holds every character; a surrogate that is
// no escape and has no partner (only a foreign program's paste makes one) is written as U+FFFD.
bool AppendListBytes(std::u16string_view document, TTextEncoding encoding, std::string& out);

// The last place at or before `at` (at most bytes.size()) where a character of `bytes` begins,
// given that one begins at `from` <= `at`: text cut there reads as the same characters, in two
// pieces. UTF-8 looks back at most three bytes from `at`; Shift-JIS, whose second bytes may look
// like first ones, walks from `from`. `from` itself when no character begins after it and at or before `at`.
std::size_t CharacterStartAtOrBefore(std::string_view bytes, std::size_t from, std::size_t at, TTextEncoding encoding);

// Whether every byte of `bytes` is UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsUtf8(std::string_view bytes);

}  // namespace tsc
