/*
 * Carries the cell grid to the page's selfdocPage object: the constructor sends the glyph table,
 * setLive opens or closes the gate, and flush compares grid and cursor with the last frame sent.
 */
#include "console/screen_web.h"

#include <emscripten/emscripten.h>

#include "services/code_page_437.h"

namespace selfdoc {

namespace {

// clang-format off
EM_JS(void, pageSetGlyphs, (const uint32_t* codePoints), {
  selfdocPage.setGlyphs(HEAPU32.slice(codePoints >> 2, (codePoints >> 2) + 256));
});
// Unlike the slice above, subarray is a view of the program's memory, so later cell changes show
// through it.
EM_JS(void, pagePresent, (const uint8_t* cells, int count, int position, int shape), {
  selfdocPage.present(HEAPU8.subarray(cells, cells + 2 * count), position, shape);
});
EM_JS(void, pageBeep, (), { selfdocPage.beep(); });
EM_JS(void, pageFullScreen, (int on), { selfdocPage.fullScreen(on !== 0); });
// clang-format on

static_assert(sizeof(ScreenCell) == 2, "the page reads the cells as character, attribute pairs");

}  // namespace

WebDisplay::WebDisplay() {
  std::array<uint32_t, 256> glyphs{};
  for (unsigned byte = 0; byte < glyphs.size(); ++byte) {
    glyphs[byte] = static_cast<uint32_t>(cp437ToUnicode(static_cast<uint8_t>(byte)));
  }
  pageSetGlyphs(glyphs.data());
}

void WebDisplay::beep() {
  CellDisplay::beep();
  pageBeep();
}

void WebDisplay::flush() {
  if (!live_) return;
  // Without shown_, a first frame equal to the zeroed presented_ would never go out.
  if (shown_ && cells_ == presented_ && shape_ == presentedShape_ && position_ == presentedPosition_) return;
  presented_ = cells_;
  presentedShape_ = shape_;
  presentedPosition_ = position_;
  shown_ = true;
  pagePresent(reinterpret_cast<const uint8_t*>(cells_.data()), screenCellCount, position_, shape_);
}

void WebDisplay::setLive(bool live) {
  if (live == live_) return;
  live_ = live;
  // Makes the next session's first flush present even an unchanged picture.
  shown_ = false;
  pageFullScreen(live ? 1 : 0);
}

}  // namespace selfdoc
