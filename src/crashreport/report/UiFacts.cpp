/*
 * Passes one plain record from publishing threads to a reader that may be a signal handler, and
 * turns such a record into header strings. Publishing fills the idle slot and then moves Active to
 * it; reading copies the slot Active names and accepts the copy only if that slot's sequence was
 * even before it and the same after it. PublishLock orders publishers and clearing, while the
 * reader takes no lock. Active is -1 while there is nothing to read.
 */
#include "report/UiFacts.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "report/SystemInfo.h"

namespace crashreport {

namespace {

// Two slots: a publisher fills the one not in use and then switches, so a
// reader that interrupted it (a signal on the same thread) still finds the
// other slot whole. Each slot's sequence is odd while it is being written.
struct TSlot {
  std::atomic<uint32_t> Sequence{0};
  TUiFacts Facts;
};
TSlot Slots[2];
std::atomic<int> Active{-1};
std::mutex PublishLock;

constexpr int ReadAttempts = 16;  // a reader retries only while publishers race it

std::string Cleaned(const char* text) {
  std::string out;
  bool inRun = false;
  for (const char* p = text; *p; ++p) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // turn into blanks.
    if (static_cast<unsigned char>(*p) < 32) {
      if (!inRun) out += ' ';
      inRun = true;
    } else {
      out += *p;
      inRun = false;
    }
  }
  return out;
}

}  // namespace

void SetUiText(char* field, size_t size, const std::string& text) {
  if (size == 0) return;
  constexpr size_t MaxCharacters = 256;
  size_t end = 0, characters = 0;
  while (end < text.size() && characters < MaxCharacters) {
    const unsigned char lead = static_cast<unsigned char>(text[end]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // One byte is kept for the terminator: a 4-byte field takes "aé" (3 bytes) from "aé€" and
    // drops the "€" whole.
    if (end + length > text.size() || end + length > size - 1) break;
    end += length;
    ++characters;
  }
  std::memcpy(field, text.data(), end);
  field[end] = '\0';
}

void PublishUiFacts(const TUiFacts& facts) {
  std::lock_guard<std::mutex> lock(PublishLock);
  // Both -1 and 1 lead to slot 0, so after a clear a slow reader may still be copying the slot
  // written here; its sequence check catches that.
  const int next = Active.load(std::memory_order_relaxed) == 0 ? 1 : 0;
  TSlot& slot = Slots[next];
  slot.Sequence.fetch_add(1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  std::memcpy(static_cast<void*>(&slot.Facts), &facts, sizeof facts);
  slot.Sequence.fetch_add(1, std::memory_order_release);
  Active.store(next, std::memory_order_release);
}

bool ReadUiFacts(TUiFacts& facts) {
  for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
    const int active = Active.load(std::memory_order_acquire);
    if (active < 0) break;
    const TSlot& slot = Slots[active];
    const uint32_t before = slot.Sequence.load(std::memory_order_acquire);
    if (before & 1) continue;
    std::memcpy(static_cast<void*>(&facts), &slot.Facts, sizeof facts);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.Sequence.load(std::memory_order_relaxed) == before) return true;
  }
  // A failed attempt may have left a half-written record in facts.
  facts = TUiFacts();
  return false;
}

void ClearUiFacts() {
  std::lock_guard<std::mutex> lock(PublishLock);
  Active.store(-1, std::memory_order_release);
}

void SetUiHeaderValues(const TUiFacts& f, std::array<std::string, 47>& values) {
  values[21] = Cleaned(f.FormClass);
  values[22] = Cleaned(f.FormText);
  values[23] = Cleaned(f.ControlClass);
  values[24] = Cleaned(f.ControlText);
  values[32] = f.ScreenWidth > 0 ? DisplayModeText({f.ScreenWidth, f.ScreenHeight, f.BitsPerPixel, f.Dpi, ""}) : "";
  values[33] = f.Dpi > 0 ? std::to_string(f.Dpi) : "";
  values[35] = f.Printer;
  values[39] = f.Locale[0] ? LanguageName(f.Locale) : "";
}

}  // namespace crashreport
