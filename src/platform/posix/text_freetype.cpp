// Text in offscreen images through fontconfig (which face stands in for the
// name the design uses) and FreeType (monochrome glyph bitmaps).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "../text.h"
#include "../utf8.h"

namespace plat {

namespace {

constexpr int kDefaultPixelSize = 11;  // a height of 0 asks for the default font size

struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// The loaded face for one (name, size, weight); null when none could be loaded.
struct LoadedFont {
  FacePtr face;
  int ascent = 0;
  int descent = 0;
};

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// The file and face index fontconfig offers for the name, the system's
// substitute when the name itself is not installed.
bool MatchFontFile(const TFont& font, std::string& file, int& index) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.Name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, font.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* path = nullptr;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (found) {
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  }
  FcPatternDestroy(match);
  return found;
}

// Negative heights are the em size; positive ones the cell, which includes
// the internal leading, so the em is scaled down to fit it.
void SetSize(FT_Face face, int height) {
  if (height < 0) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(-height));
    return;
  }
  if (height == 0) height = kDefaultPixelSize;
  const long cell = face->ascender - face->descender;
  const long em = cell > 0 ? (static_cast<long>(height) * face->units_per_EM + cell / 2) / cell : height;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em > 0 ? em : 1));
}

LoadedFont Load(const TFont& font) {
  LoadedFont loaded;
  std::string file;
  int index = 0;
  if (!Library() || !MatchFontFile(font, file, index)) return loaded;
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), file.c_str(), index, &face) != 0) return loaded;
  loaded.face.reset(face);
  SetSize(face, font.Height);
  loaded.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  loaded.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  return loaded;
}

const LoadedFont& FontFor(const TFont& font) {
  static std::map<std::tuple<std::string, int, bool>, LoadedFont> cache;
  const auto key = std::make_tuple(font.Name, font.Height, font.Bold);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, Load(font)).first;
  return it->second;
}

// A byte that is not well-formed UTF-8 shows as the replacement character.
char32_t NextCodePoint(const char*& p) {
  const char32_t c = NextChar(p);
  return IsRawByte(c) ? U'\uFFFD' : c;
}

// Loads each glyph monochrome-hinted and rendered and hands it to `use`
// with the pen position; returns the total advance.
template <class Use>
int ForEachGlyph(const LoadedFont& font, const std::string& text, Use use) {
  int pen = 0;
  for (const char *p = text.c_str(), *end = p + text.size(); p < end;) {
    const char32_t cp = NextCodePoint(p);
    if (FT_Load_Char(font.face.get(), cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    use(pen, *font.face->glyph);
    pen += static_cast<int>(font.face->glyph->advance.x >> 6);
  }
  return pen;
}

bool InkAt(const FT_Bitmap& bitmap, unsigned row, unsigned column) {
  const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (line[column / 8] >> (7 - column % 8)) & 1;
  return line[column] >= 128;  // a face that ignores the monochrome request
}

}  // namespace

TextSize MeasureText(const TFont& font, const std::string& text) {
  const LoadedFont& loaded = FontFor(font);
  if (!loaded.face) return {};
  return {ForEachGlyph(loaded, text, [](int, const FT_GlyphSlotRec&) {}), loaded.ascent + loaded.descent};
}

void RenderText(TBitmap& image, const TRect& clip, int x, int y, const TFont& font, const std::string& text,
                Rgb colour) {
  const LoadedFont& loaded = FontFor(font);
  if (!loaded.face) return;
  const TRect visible = Intersect(clip, image.Bounds());
  const int baseline = y + loaded.ascent;
  ForEachGlyph(loaded, text, [&](int pen, const FT_GlyphSlotRec& glyph) {
    const int left = x + pen + glyph.bitmap_left;
    const int top = baseline - glyph.bitmap_top;
    for (unsigned row = 0; row < glyph.bitmap.rows; ++row) {
      for (unsigned column = 0; column < glyph.bitmap.width; ++column) {
        const int px = left + static_cast<int>(column);
        const int py = top + static_cast<int>(row);
        if (px < visible.Left || px >= visible.Right || py < visible.Top || py >= visible.Bottom) continue;
        if (InkAt(glyph.bitmap, row, column)) image.SetPixel(px, py, colour);
      }
    }
  });
}

}  // namespace plat

#ifdef __SANITIZE_ADDRESS__
// fontconfig loses a few blocks while it parses its configuration, once per
// process; the leak checker is told so rather than failing every program
// that draws text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
