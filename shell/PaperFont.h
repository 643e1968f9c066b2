#pragma once
#include <QFont>

// Fonts for paper and PDF. Qt's PDF writer names every glyph by the first code point that
// maps to it, so where a Chinese font shares one glyph between a Kangxi radical and the
// ideograph (⼾ and 户), the PDF's text says ⼾ and a search for 客户 finds nothing. The
// paper therefore uses a copy of such a font, registered under its own name, whose
// character map leaves the radicals out; the glyphs and metrics are the same, so the look
// is too. Fonts without shared glyphs are used as they are.
namespace PaperFont {
QFont forPaper(const QFont& font);
}
