#pragma once
#include <QFont>

// Fonts for paper and PDF. Qt's PDF writer names every glyph by the first code point that
// maps to it, and a glyph no code point maps to by nothing. A Chinese font shares glyphs
// between Kangxi radicals and ideographs (⼾ and 户), so the PDF's text would say ⼾ and a
// search for 客户 find nothing; and its GSUB turns the digits of mixed text into forms no
// code point maps to, so "ZL2024-0001" would read "ZL -". The paper therefore uses a copy
// of such a font, registered under its own name, whose character map leaves the radicals
// out and which has no GSUB; the glyph outlines and metrics are the same. Fonts that
// need neither change are used as they are.
namespace PaperFont {
QFont forPaper(const QFont& font);
}
