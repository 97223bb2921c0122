// The default landmark and the names of the symbol kinds.
#include <geomap/core/landmarks.h>

#include <utility>

namespace orv {

// Fields not set here keep their member defaults: position 0/0, class 0, empty caption text and
// identifier, default font styles and time 0.
TLandMark DefaultLandMark() {
  TLandMark lm;
  lm.SymbolProps.Kind = lmCross;
  lm.SymbolProps.Size = 7;
  lm.SymbolProps.FGColor = 0xFF0000;
  lm.SymbolProps.BGColor = 0xFFFFFF;
  lm.SymbolProps.Transparent = false;
  lm.SymbolProps.Direction = 0;
  lm.SymbolProps.Length = 10;
  lm.Caption.Size = 8;
  lm.Caption.FontName = "MS Sans Serif";
  lm.Caption.FGColor = 0x000000;
  lm.Caption.BGColor = 0xFFFFFF;
  lm.Caption.Transparent = true;
  lm.Caption.dx = 0;
  lm.Caption.dy = 8;
  lm.Caption.Direction = 0;
  lm.Caption.HAlignment = taCenter;
  lm.Caption.VAlignment = vaTop;
  return lm;
}

std::string_view LandMarkElementName(TLandMarkElement kind) noexcept {
  // Any ordinal at or past LandMarkElementCount would index past LMTypeNames, so it falls back to
  // lmCross's entry; a kind of 12 gives "Cross".
  return static_cast<int>(kind) < LandMarkElementCount ? LMTypeNames[kind] : LMTypeNames[lmCross];
}

TLandMarkElement LandMarkElementFromName(std::string_view name) noexcept {
  static constexpr std::array<std::pair<std::string_view, TLandMarkElement>, 8> kNames = {{
      {"cross", lmCross},
      {"square", lmSquare},
      {"triangle", lmTriangle},
      {"circle", lmCircle},
      {"arrowfrom", lmArrowFrom},
      {"arrowto", lmArrowTo},
      {"crossbox", lmCrossBox},
      {"spade", lmSpade},
  }};
  for (const auto& [text, kind] : kNames) {
    // A name of another length cannot match, so the character loop runs only for equal lengths.
    if (text.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i) {
      char c = name[i];
      // Only ASCII capitals are lowered, and the table is lower case, so "ArrowTo" matches
      // "arrowto" while other bytes must match exactly.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == text[i];
    }
    if (same) return kind;
  }
  // Reached for the empty name and any name the table lacks.
  return lmCross;
}

}  // namespace orv
