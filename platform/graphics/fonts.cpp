// Fonts through fontconfig and FreeType, and the text calls of the rastport. Glyphs are
// rendered anti-aliased once and kept per font and style; the bold and italic styles use the
// family's own faces when fontconfig has them, else FreeType's synthetic forms. A character the
// family lacks (Japanese in a Latin family) comes from another family fontconfig finds for it, at
// the same size; the font's height and baseline stay those of its own family.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include "platform/graphics/drawing.h"

namespace {

// Fonts are opened once per family and pixel size and shared through a table, with an accessor
// count that decides when the faces are freed. Strings become character codes, codes become cached
// glyphs, and Text blends those glyphs into the bitmap through the clipped walk. Measuring and
// drawing use the same decoding, faces and advances, so the width TextLength reports is the
// distance Text moves the pen. Two locks are involved: a font's own lock is taken first and the
// global one inside it, when a styled face has to be loaded. Taking them the other way round could
// deadlock.
const char *kFallbackFamily = "DejaVu Sans";
const UWORD kDefaultPixelSize = 13;

struct Glyph {
    LONG left = 0; // from the pen position to the bitmap's first column
    LONG top = 0;  // from the baseline up to the bitmap's first row
    LONG width = 0;
    LONG height = 0;
    // Whole pixels, already rounded, so the pen stays on pixel boundaries.
    LONG advance = 0;
    // One byte per pixel, 0 to 255, in rows of exactly width bytes without padding.
    std::vector<UBYTE> coverage;
};

// One face of a font: regular, bold, italic or bold italic.
struct Face {
    // Released by CloseFont with FT_Done_Face; destroying a Face does not close it.
    FT_Face face = nullptr;
    bool synthBold = false;
    bool synthItalic = false;
    std::unordered_map<ULONG, Glyph> glyphs;
};

} // namespace

struct FontPrivate {
    std::mutex lock; // FreeType faces are not thread-safe; guards the faces and their caches
    std::string key;
    std::string family;
    UWORD pixelSize = 0;
    std::unique_ptr<Face> faces[4]; // by style index: bit 0 bold, bit 1 italic
    // Faces of other families that cover characters the font's own faces lack, by file, face
    // index and style; empty where a face could not be loaded. Guarded by the lock above.
    std::map<std::string, std::unique_ptr<Face>> fallbacks;
};

namespace {

std::mutex g_fontLock; // guards the library, fontconfig and the table of open fonts
FT_Library g_library = nullptr;
bool g_fcReady = false;
// Keyed by family and size, such as "DejaVu Sans/13"; it holds only fonts that are still open.
std::map<std::string, struct TextFont *> g_fonts;

// Called with g_fontLock held. Each library has its own flag, so if FreeType starts but fontconfig
// fails, the next call retries only fontconfig and atexit is registered once.
bool ensureLibraries()
{
    if (!g_library && FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        return false;
    }
    if (!g_fcReady) {
        g_fcReady = FcInit() == FcTrue;
        // fontconfig keeps its configuration until FcFini; hand it back when the program ends
        // so that leak checkers see a clean exit.
        if (g_fcReady)
            atexit(FcFini);
    }
    return g_fcReady;
}

// The file and face index fontconfig picks for a family and style; false when none.
bool matchFile(const std::string &family, UWORD pixelSize, bool bold, bool italic,
    std::string &file, int &index)
{
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)family.c_str());
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Fontconfig expects both substitutions before FcFontMatch: first the configured rules and
    // aliases, then defaults for whatever the pattern still leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    // The match is normally the nearest font installed, so success does not prove that the family
    // or style asked for exists; loadFace checks the style itself.
    if (!match)
        return false;
    FcChar8 *path = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) {
        // The path belongs to the match pattern, so it is copied before the pattern is destroyed.
        file = (const char *)path;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
    }
    FcPatternDestroy(match);
    return found;
}

// Loads one face; called with the global lock held. The regular face's file tells whether the
// styled match is a real bold or italic face or only the regular one again.
std::unique_ptr<Face> loadFace(
    const std::string &family, UWORD pixelSize, int style, const std::string &regularFile)
{
    bool bold = style & 1, italic = style & 2;
    std::string file;
    int index = 0;
    if (!matchFile(family, pixelSize, bold, italic, file, index))
        return nullptr;
    auto face = std::make_unique<Face>();
    if (FT_New_Face(g_library, file.c_str(), index, &face->face) != 0)
        return nullptr;
    // A width of 0 tells FreeType to use the same size as the height.
    FT_Set_Pixel_Sizes(face->face, 0, pixelSize);
    // Getting the regular file again means the family has no face for this style, so every
    // requested trait is synthesised. Style 0 never looks at regularFile.
    if (style && file == regularFile) {
        face->synthBold = bold;
        face->synthItalic = italic;
    } else if (style) {
        // A match may still lack the asked-for style (a family with bold but no italic).
        face->synthBold = bold && !(face->face->style_flags & FT_STYLE_FLAG_BOLD);
        // Traits are judged one at a time: a bold italic request answered by a bold upright file
        // keeps the real bold and gets only a synthetic slant.
        face->synthItalic = italic && !(face->face->style_flags & FT_STYLE_FLAG_ITALIC);
    }
    return face;
}

// The result of matchFile is not passed on; without a match the answer is an empty string.
std::string regularFileOf(const std::string &family, UWORD pixelSize)
{
    std::string file;
    int index = 0;
    matchFile(family, pixelSize, false, false, file, index);
    return file;
}

int styleIndex(UBYTE algoStyle)
{
    return ((algoStyle & FSF_BOLD) ? 1 : 0) | ((algoStyle & FSF_ITALIC) ? 2 : 0);
}

// The face of a style, loaded on first use. Called with the font's lock held.
Face *faceFor(struct TextFont *font, UBYTE algoStyle)
{
    FontPrivate *priv = font->tf_Private;
    int style = styleIndex(algoStyle);
    if (!priv->faces[style]) {
        std::lock_guard<std::mutex> guard(g_fontLock);
        priv->faces[style] = loadFace(
            priv->family, priv->pixelSize, style, regularFileOf(priv->family, priv->pixelSize));
        if (!priv->faces[style])
            return priv->faces[0].get();
    }
    return priv->faces[style].get();
}

// Opens a scalable face at a pixel size for a style, synthesising what the face lacks; null
// when FreeType cannot open or size it. Called with the global lock held.
std::unique_ptr<Face> openFallbackFace(
    const std::string &file, int index, UWORD pixelSize, bool bold, bool italic)
{
    auto face = std::make_unique<Face>();
    if (FT_New_Face(g_library, file.c_str(), index, &face->face) != 0)
        return nullptr;
    if (FT_Set_Pixel_Sizes(face->face, 0, pixelSize) != 0) {
        FT_Done_Face(face->face);
        return nullptr;
    }
    face->synthBold = bold && !(face->face->style_flags & FT_STYLE_FLAG_BOLD);
    face->synthItalic = italic && !(face->face->style_flags & FT_STYLE_FLAG_ITALIC);
    return face;
}

// A face of another family that has a glyph for the character, in the style asked for as near
// as fontconfig can match it; null when no installed font covers it. Called with the font's lock
// held; takes the global lock for fontconfig and FreeType.
Face *fallbackFor(FontPrivate *priv, int style, ULONG code)
{
    bool bold = style & 1, italic = style & 2;
    std::lock_guard<std::mutex> guard(g_fontLock);
    FcPattern *pattern = FcPatternCreate();
    FcCharSet *wanted = FcCharSetCreate();
    if (!pattern || !wanted) {
        if (pattern)
            FcPatternDestroy(pattern);
        if (wanted)
            FcCharSetDestroy(wanted);
        return nullptr;
    }
    FcCharSetAddChar(wanted, code);
    FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)priv->family.c_str());
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, priv->pixelSize);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet *fonts = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!fonts)
        return nullptr;
    Face *found = nullptr;
    for (int i = 0; i < fonts->nfont && !found; i++) {
        FcPattern *candidate = fonts->fonts[i];
        FcCharSet *covers = nullptr;
        FcBool scalable = FcFalse;
        FcChar8 *path = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &covers) != FcResultMatch
            || !FcCharSetHasChar(covers, code)
            || FcPatternGetBool(candidate, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable
            || FcPatternGetString(candidate, FC_FILE, 0, &path) != FcResultMatch || !path)
            continue;
        if (FcPatternGetInteger(candidate, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        std::string key = std::string((const char *)path) + "#" + std::to_string(index) + "#"
            + std::to_string(style);
        auto it = priv->fallbacks.find(key);
        if (it == priv->fallbacks.end())
            it = priv->fallbacks
                     .emplace(key,
                         openFallbackFace((const char *)path, index, priv->pixelSize, bold, italic))
                     .first;
        if (it->second && FT_Get_Char_Index(it->second->face, code) != 0)
            found = it->second.get();
    }
    FcFontSetDestroy(fonts);
    return found;
}

// The glyph of a character in a face of the font, rendered on first use. A character the face
// lacks comes from a fallback face when priv is given; control characters never do, so that they
// keep the face's own (empty) glyph. Called with the font's lock held.
const Glyph &glyphFor(FontPrivate *priv, Face *face, int style, ULONG code)
{
    auto it = face->glyphs.find(code);
    if (it != face->glyphs.end())
        return it->second;
    Glyph &glyph = face->glyphs[code];
    Face *source = face;
    FT_UInt index = FT_Get_Char_Index(face->face, code);
    bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
    if (index == 0 && priv && !control) {
        if (Face *fallback = fallbackFor(priv, style, code)) {
            source = fallback;
            index = FT_Get_Char_Index(fallback->face, code);
        }
    }
    if (FT_Load_Glyph(source->face, index, FT_LOAD_DEFAULT) != 0)
        return glyph;
    FT_GlyphSlot slot = source->face->glyph;
    if (source->synthBold)
        FT_GlyphSlot_Embolden(slot);
    if (source->synthItalic)
        FT_GlyphSlot_Oblique(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = (LONG)slot->bitmap.width;
    glyph.height = (LONG)slot->bitmap.rows;
    glyph.advance = (LONG)((slot->advance.x + 32) >> 6);
    glyph.coverage.resize((size_t)glyph.width * glyph.height);
    for (LONG y = 0; y < glyph.height; y++) {
        const UBYTE *src = slot->bitmap.buffer + (ptrdiff_t)y * slot->bitmap.pitch;
        std::copy(src, src + glyph.width, glyph.coverage.begin() + (ptrdiff_t)y * glyph.width);
    }
    return glyph;
}

// Text is UTF-8 when every byte sequence is valid UTF-8; otherwise each byte is an ISO-8859-1
// character (the system's own 8-bit texts).
std::vector<ULONG> decodeText(const char *text, ULONG count)
{
    std::vector<ULONG> codes;
    codes.reserve(count);
    const UBYTE *p = (const UBYTE *)text;
    ULONG i = 0;
    while (i < count) {
        UBYTE c = p[i];
        ULONG extra = c < 0x80   ? 0
            : (c & 0xE0) == 0xC0 ? 1
            : (c & 0xF0) == 0xE0 ? 2
            : (c & 0xF8) == 0xF0 ? 3
                                 : 4;
        if (extra == 4 || count - i <= extra) // a bad lead byte, or the sequence is cut off
            break;
        // The mask keeps the lead byte's payload bits. For C3 A9, extra is 1 and the mask 0x1F,
        // leaving 3; the next byte adds 0x29, giving 0xE9.
        ULONG code = extra ? (c & (0x3Fu >> extra)) : c;
        ULONG k = 1;
        for (; k <= extra && (p[i + k] & 0xC0) == 0x80; k++)
            code = (code << 6) | (p[i + k] & 0x3F);
        // The smallest code each length may carry. An overlong form such as C0 80 decodes to 0,
        // below 0x80, and is rejected.
        static const ULONG kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (k <= extra || code < kMinimum[extra] || code > 0x10FFFF)
            break;
        codes.push_back(code);
        i += extra + 1;
    }
    // One bad sequence discards everything decoded so far and the whole text is read again byte by
    // byte, so the two encodings are never mixed in one string.
    if (i < count) {
        codes.clear();
        for (ULONG j = 0; j < count; j++)
            codes.push_back(p[j]);
    }
    return codes;
}

// Stops at a NUL or after count bytes, whichever comes first, so a large count is harmless for a
// terminated string. NULL counts as empty.
ULONG textCount(CONST_STRPTR string, ULONG count)
{
    if (!string)
        return 0;
    ULONG n = 0;
    while (n < count && string[n])
        n++;
    return n;
}

LONG measure(struct TextFont *font, UBYTE style, const std::vector<ULONG> &codes)
{
    FontPrivate *priv = font->tf_Private;
    std::lock_guard<std::mutex> guard(priv->lock);
    Face *face = faceFor(font, style);
    if (!face)
        return 0;
    LONG width = 0;
    for (ULONG code : codes)
        width += glyphFor(priv, face, styleIndex(style), code).advance;
    return width;
}

} // namespace

CONST_STRPTR DefaultFontFamily(void)
{
    const char *family = getenv("KORVANEST_FONT");
    // A variable that is set but empty counts as unset.
    return family && *family ? family : kFallbackFamily;
}

struct TextFont *OpenFont(const struct TextAttr *textAttr)
{
    std::string family = textAttr && textAttr->ta_Name && *textAttr->ta_Name
        ? std::string(textAttr->ta_Name)
        : std::string(DefaultFontFamily());
    UWORD size = textAttr && textAttr->ta_YSize ? textAttr->ta_YSize : kDefaultPixelSize;
    std::string key = family + "/" + std::to_string(size);

    std::lock_guard<std::mutex> guard(g_fontLock);
    auto it = g_fonts.find(key);
    if (it != g_fonts.end()) {
        it->second->tf_Accessors++;
        return it->second;
    }
    if (!ensureLibraries())
        return nullptr;
    auto face = loadFace(family, size, 0, std::string());
    if (!face)
        return nullptr;
    FT_Size_Metrics &metrics = face->face->size->metrics;
    LONG ascent = (LONG)((metrics.ascender + 63) >> 6);
    LONG descent = (LONG)((-metrics.descender + 63) >> 6);

    struct TextFont *font = new struct TextFont();
    FontPrivate *priv = new FontPrivate();
    priv->key = key;
    priv->family = family;
    priv->pixelSize = size;
    priv->faces[0] = std::move(face);
    font->tf_Private = priv;
    font->tf_YSize = (UWORD)(ascent + descent);
    font->tf_Baseline = (UWORD)ascent;
    font->tf_Style = textAttr ? textAttr->ta_Style : 0;
    font->tf_Flags = textAttr ? textAttr->ta_Flags : 0;
    font->tf_Accessors = 1;
    // No fallback here: the global lock is held, and the width is the family's own.
    font->tf_XSize = (UWORD)glyphFor(nullptr, priv->faces[0].get(), 0, 'n').advance;
    g_fonts[key] = font;
    return font;
}

void CloseFont(struct TextFont *font)
{
    if (!font)
        return;
    std::lock_guard<std::mutex> guard(g_fontLock);
    if (font->tf_Accessors > 1) {
        font->tf_Accessors--;
        return;
    }
    FontPrivate *priv = font->tf_Private;
    g_fonts.erase(priv->key);
    for (auto &face : priv->faces) {
        if (face && face->face)
            FT_Done_Face(face->face);
    }
    for (auto &entry : priv->fallbacks) {
        if (entry.second && entry.second->face)
            FT_Done_Face(entry.second->face);
    }
    delete priv;
    delete font;
}

LONG TextLength(struct RastPort *rp, CONST_STRPTR string, ULONG count)
{
    if (!rp || !rp->Font)
        return 0;
    return measure(rp->Font, rp->AlgoStyle, decodeText(string, textCount(string, count)));
}

void TextExtent(struct RastPort *rp, CONST_STRPTR string, LONG count, struct TextExtent *extent)
{
    if (!extent)
        return;
    *extent = {};
    if (!rp || !rp->Font || count < 0)
        return;
    LONG width = TextLength(rp, string, (ULONG)count);
    extent->te_Width = (UWORD)width;
    extent->te_Height = rp->Font->tf_YSize;
    // With a baseline of 13, a line height of 17 and a width of 50, this is {0, -13, 49, 3}. Empty
    // text gives MaxX -1, an empty rectangle.
    extent->te_Extent = {0, -(LONG)rp->Font->tf_Baseline, width - 1,
        (LONG)rp->Font->tf_YSize - (LONG)rp->Font->tf_Baseline - 1};
}

void Text(struct RastPort *rp, CONST_STRPTR string, ULONG count)
{
    if (!rp || !rp->Font)
        return;
    struct TextFont *font = rp->Font;
    std::vector<ULONG> codes = decodeText(string, textCount(string, count));
    LONG width = measure(font, rp->AlgoStyle, codes);
    LONG top = rp->cp_y - font->tf_Baseline;
    ULONG fg = RastPortFgColor(rp);
    if (rp->DrawMode & JAM2) {
        ULONG bg = RastPortBgColor(rp);
        forEachClipped(rp, {rp->cp_x, top, rp->cp_x + width - 1, top + font->tf_YSize - 1},
            [&](const struct Rectangle &piece) {
                for (LONG y = piece.MinY; y <= piece.MaxY; y++) {
                    ULONG *row = bitmapRow(rp->BitMap, y);
                    std::fill(row + piece.MinX, row + piece.MaxX + 1, bg);
                }
            });
    }
    FontPrivate *priv = font->tf_Private;
    std::lock_guard<std::mutex> guard(priv->lock);
    Face *face = faceFor(font, rp->AlgoStyle);
    if (!face)
        return;
    LONG penX = rp->cp_x;
    for (ULONG code : codes) {
        const Glyph &glyph = glyphFor(priv, face, styleIndex(rp->AlgoStyle), code);
        LONG gx = penX + glyph.left, gy = rp->cp_y - glyph.top;
        if (glyph.width > 0 && glyph.height > 0) {
            forEachClipped(rp, {gx, gy, gx + glyph.width - 1, gy + glyph.height - 1},
                [&](const struct Rectangle &piece) {
                    for (LONG y = piece.MinY; y <= piece.MaxY; y++) {
                        ULONG *row = bitmapRow(rp->BitMap, y);
                        const UBYTE *cov = glyph.coverage.data() + (size_t)(y - gy) * glyph.width;
                        for (LONG x = piece.MinX; x <= piece.MaxX; x++) {
                            if (rp->DrawMode & COMPLEMENT) {
                                if (cov[x - gx] > 127)
                                    row[x] ^= 0x00FFFFFFu;
                            } else {
                                row[x] = blendPixel(row[x], fg, cov[x - gx]);
                            }
                        }
                    }
                });
        }
        penX += glyph.advance;
    }
    if (rp->AlgoStyle & FSF_UNDERLINED) {
        LONG y = rp->cp_y + 1;
        forEachClipped(rp, {rp->cp_x, y, penX - 1, y}, [&](const struct Rectangle &piece) {
            ULONG *row = bitmapRow(rp->BitMap, piece.MinY);
            std::fill(row + piece.MinX, row + piece.MaxX + 1, fg);
        });
    }
    rp->cp_x = penX;
}
