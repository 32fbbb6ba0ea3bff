/*
 * Cuts a registry export, drawn in pieces from an input function, into numbered lines without
 * holding the file whole. One buffer serves every step: begin_ is the first byte not yet handed
 * out, scan_ how far the search for a line end has got, end_ the end of the bytes read, and base_
 * + begin_ the position in the file. Next gives one line; NextKey and SkipTo pass over stretches,
 * giving their raw bytes to a callback. Lines and callback pieces are views into the buffer, so
 * use them before the next call that may refill it.
 */
#include "regfile/regstream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/utf8.h"
#include "regfile/codepage.h"

namespace regfile {

namespace {

bool Blank(char32_t c) { return c == ' ' || c == '\t'; }

// Folds ASCII letters only, independent of the locale, which is enough to match "hex" and hex
// digits.
char32_t Upper(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

}  // namespace

// Settles the encoding before any line is read. The buffer has at least 16 bytes, so a byte order
// mark fits and LinePiece can always make progress.
LineReader::LineReader(Input input, std::string fileName, std::size_t pieceBytes)
    : input_(std::move(input)), file_(std::move(fileName)), buffer_(pieceBytes < 16 ? 16 : pieceBytes) {
  // The input may give fewer bytes than asked for, so one call might not even bring the whole byte
  // order mark.
  while (end_ < std::min<std::size_t>(64, buffer_.size()) && Fill()) {
  }
  start_.assign(buffer_.data(), std::min<std::size_t>(end_, 64));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer_.data());
  if (end_ >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    encoding_ = Encoding::Utf16Le;
    unitBytes_ = 2;
    bom_ = "\xFF\xFE";
  } else if (end_ >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    encoding_ = Encoding::Utf8;
    bom_ = "\xEF\xBB\xBF";
  }
  // The first line starts after the mark, but offsets still count it: in a UTF-16 file the first
  // line is at offset 2.
  begin_ = scan_ = bom_.size();
}

// Makes room and reads once more; false at the end of the input. It may move or reallocate the
// buffer, so pointers and views taken before the call are stale after it.
bool LineReader::Fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    // base_ grows by what the other positions lose, so base_ + begin_ names the same file offset
    // before and after the move.
    base_ += begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    scan_ -= begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // a line longer than a piece
  std::size_t n = input_(buffer_.data() + end_, buffer_.size() - end_);
  if (n == 0) {
    // The end is remembered, and the input is not called again after it has returned 0.
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

// Gives the next line with its line end included in bytes and measured in endBytes: 1 or 2 for LF
// or CRLF, twice that in UTF-16, 0 for a last line without one. False once nothing is left. A line
// longer than the buffer makes Fill double it.
bool LineReader::Next(Line* line) {
  for (;;) {
    // Taken anew on each round, since Fill may have reallocated the buffer.
    char* const data = buffer_.data();
    if (unitBytes_ == 1) {
      const void* found = scan_ < end_ ? std::memchr(data + scan_, '\n', end_ - scan_) : nullptr;
      if (found != nullptr) {
        const std::size_t j = static_cast<const char*>(found) - data;
        line->bytes = std::string_view(data + begin_, j + 1 - begin_);
        line->endBytes = (j > begin_ && data[j - 1] == '\r') ? 2 : 1;
        line->number = ++lineNumber_;
        line->offset = base_ + begin_;
        // Note must see midLine_ before it is cleared: it tells whether earlier pieces of this
        // same line were already passed over.
        Note(begin_, j + 1, line->number, midLine_);
        begin_ = scan_ = j + 1;
        midLine_ = blankSoFar_ = false;
        return true;
      }
      // Nothing before end_ holds a line end, so after a refill only the new bytes are searched.
      scan_ = end_;
    } else {
      while (scan_ < end_) {
        const void* found = std::memchr(data + scan_, '\n', end_ - scan_);
        if (found == nullptr) {
          scan_ = end_;
          break;
        }
        const std::size_t j = static_cast<const char*>(found) - data;
        // A byte 0A at an odd distance is the high half of a unit, as in U+0A05 (bytes 05 0A), not
        // a line end. Distances count from begin_, which lies on a unit boundary.
        if ((j - begin_) % 2 != 0) {
          scan_ = j + 1;
          continue;
        }
        if (j + 1 >= end_) {
          scan_ = j;  // its high byte is still to come
          break;
        }
        // A low byte 0A with another high byte is a different character, such as U+010A (bytes 0A
        // 01).
        if (data[j + 1] != 0) {
          scan_ = j + 2;
          continue;
        }
        line->bytes = std::string_view(data + begin_, j + 2 - begin_);
        line->endBytes = (j >= begin_ + 2 && data[j - 2] == '\r' && data[j - 1] == 0) ? 4 : 2;
        line->number = ++lineNumber_;
        line->offset = base_ + begin_;
        Note(begin_, j + 2, line->number, midLine_);
        begin_ = scan_ = j + 2;
        midLine_ = blankSoFar_ = false;
        return true;
      }
    }
    if (!Fill()) {
      if (begin_ >= end_) return false;
      line->bytes = std::string_view(buffer_.data() + begin_, end_ - begin_);
      line->endBytes = 0;
      line->number = ++lineNumber_;
      line->offset = base_ + begin_;
      // An odd number of bytes means the UTF-16 text stops in the middle of a unit.
      halfUnit_ = unitBytes_ == 2 && line->bytes.size() % 2 != 0;
      Note(begin_, end_, line->number, midLine_);
      midLine_ = blankSoFar_ = false;
      begin_ = scan_ = end_;
      return true;
    }
  }
}

// Keeps in last_ what is known of the latest line passed: its number, whether it had a line end,
// its first character after blanks, and whether its last character before trailing blanks is a
// backslash. With `more` set the bytes continue a line noted before, so earlier findings are kept
// where this piece adds nothing.
void LineReader::Note(std::size_t lineStart, std::size_t lineEnd, std::size_t number, bool more) {
  const char* data = buffer_.data();
  auto unitAt = [&](std::size_t i) {
    return unitBytes_ == 1 ? static_cast<unsigned char>(data[i])
                           : static_cast<unsigned>(static_cast<unsigned char>(data[i]) |
                                                   static_cast<unsigned char>(data[i + 1]) << 8);
  };
  // Whole units only: a UTF-16 file may end inside one.
  const std::size_t end = lineStart + (lineEnd - lineStart) / unitBytes_ * unitBytes_;
  last_.number = number;
  last_.ended = end >= lineStart + unitBytes_ && unitAt(end - unitBytes_) == '\n';
  // Zero stands for "only blanks so far"; a later piece of the same line may still supply the
  // first character.
  if (!more) last_.first = 0;
  if (last_.first == 0) {  // blanks so far
    std::size_t body = end;  // without the line end
    if (last_.ended) body -= unitBytes_;
    if (last_.ended && body >= lineStart + unitBytes_ && unitAt(body - unitBytes_) == '\r')
      body -= unitBytes_;
    for (std::size_t i = lineStart; i < body && last_.first == 0; i += unitBytes_) {
      const unsigned c = unitAt(i);
      if (c != ' ' && c != '\t') last_.first = c;
    }
  }
  // Back over the line end and blanks to the last character.
  std::size_t at = end;
  // For a line `"a"=hex:00,\` with CRLF, the loop steps back over LF and CR and stops after the
  // backslash, so continued becomes true.
  while (at >= lineStart + unitBytes_) {
    const unsigned c = unitAt(at - unitBytes_);
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') break;
    at -= unitBytes_;
  }
  // A piece of blanks alone leaves what the line ended in so far.
  if (at >= lineStart + unitBytes_) last_.continued = unitAt(at - unitBytes_) == '\\';
  else if (!more) last_.continued = false;
}

// Position where the first key line in the buffer starts, its leading blanks included, or npos. It
// looks for '[' and then checks that only blanks lie between it and the start of the line, so a
// '[' inside a value or comment is passed by.
std::size_t LineReader::FindKeyLine() const {
  const char* data = buffer_.data();
  auto unit = [&](std::size_t i) {
    return unitBytes_ == 1 ? static_cast<unsigned char>(data[i])
                           : static_cast<unsigned>(static_cast<unsigned char>(data[i]) |
                                                   static_cast<unsigned char>(data[i + 1]) << 8);
  };
  for (std::size_t from = begin_; from < end_;) {
    const void* found = std::memchr(data + from, '[', end_ - from);
    if (found == nullptr) return std::string_view::npos;
    const std::size_t j = static_cast<const char*>(found) - data;
    from = j + 1;
    if (unitBytes_ == 2) {
      if ((j - begin_) % 2 != 0) continue;
      if (j + 1 >= end_) return std::string_view::npos;  // its high byte is still to come
      if (data[j + 1] != 0) continue;
    }
    std::size_t k = j;
    while (k >= begin_ + unitBytes_ && (unit(k - unitBytes_) == ' ' || unit(k - unitBytes_) == '\t'))
      k -= unitBytes_;
    // At begin_ there is no earlier byte to check. The position starts a line unless pieces of
    // that line were already handed over, and even then it counts if those were all blanks.
    if (k == begin_ ? !midLine_ || blankSoFar_ : unit(k - unitBytes_) == '\n') return k;
  }
  return std::string_view::npos;
}

// Position just after the last complete line in the buffer, or begin_ when there is none.
// Everything before it can be skipped without cutting a line.
std::size_t LineReader::LastLineEnd() const {
  const char* data = buffer_.data();
  std::size_t to = end_;
  while (to > begin_) {
    std::size_t j = to;
    while (j > begin_ && data[j - 1] != '\n') --j;  // back over the last, unfinished line
    if (j == begin_) return begin_;
    --j;
    if (unitBytes_ == 1) return j + 1;
    // In UTF-16 the 0A must be a low byte with a zero high byte already read; otherwise the search
    // goes on before it.
    if ((j - begin_) % 2 == 0 && j + 1 < end_ && data[j + 1] == 0) return j + 2;
    to = j;
  }
  return begin_;
}

// Line ends in [from, to): the lanes (bytes, or UTF-16 units) equal to LF,
// sixteen bytes at a time where SSE2 is there, eight at a time otherwise.
std::size_t LineReader::CountLines(std::size_t from, std::size_t to) const {
  const char* data = buffer_.data();
  const bool wide = unitBytes_ == 2;
  std::size_t lines = 0;
#if defined(__SSE2__)
  const __m128i lf = wide ? _mm_set1_epi16(0x000A) : _mm_set1_epi8('\n');
  while (from + 16 <= to) {
    // Per-lane counters (each match adds one), summed before they overflow.
    __m128i counts = _mm_setzero_si128();
    // A byte counter holds at most 255, so after 255 chunks the counts are added up and started
    // afresh.
    for (int k = 0; k < 255 && from + 16 <= to; ++k, from += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
      const __m128i match = wide ? _mm_cmpeq_epi16(chunk, lf) : _mm_cmpeq_epi8(chunk, lf);
      // A matching lane is all ones, which is -1 in each byte, so subtracting it adds one.
      counts = _mm_sub_epi8(counts, match);  // a 16-bit match is two bytes of 0xFF
    }
    // Sums each half of eight counters into its own 64-bit lane; the two lanes are then added.
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    const std::size_t bytes = static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                              static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    lines += wide ? bytes / 2 : bytes;
  }
#else
  const std::uint64_t ones = wide ? 0x000A000A000A000Aull : 0x0A0A0A0A0A0A0A0Aull;
  const std::uint64_t low = wide ? 0x7FFF7FFF7FFF7FFFull : 0x7F7F7F7F7F7F7F7Full;
  for (; from + 8 <= to; from += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + from, 8);
    // A lane of LF (0A) becomes 00: 00 + 7F = 7F, inverted with the low bits set leaves 80. A lane
    // of 'A' (41) becomes 4B: 4B + 7F = CA has the top bit set, so the inversion leaves 00.
    const std::uint64_t x = word ^ ones;  // zero lanes were LF
    // The top bit of each lane that is zero, then those bits summed.
    const std::uint64_t top = ~(((x & low) + low) | x | low);
    // The multiplication adds all lanes into the highest one, which the last shift brings down; at
    // most 8 (or 4 wide) matches cannot overflow it.
    lines += wide ? static_cast<std::size_t>(((top >> 15) * 0x0001000100010001ull) >> 48)
                  : static_cast<std::size_t>(((top >> 7) * 0x0101010101010101ull) >> 56);
  }
#endif
  // The tail too short for a full block, one unit at a time.
  for (; from + unitBytes_ <= to; from += unitBytes_) {
    lines += wide ? (data[from] == '\n' && data[from + 1] == 0) : data[from] == '\n';
  }
  return lines;
}

// Moves on to file offset `offset`, handing the bytes between to `skipped` in buffer-sized pieces.
// Lines are not counted here: the caller gives the number of the line at `offset`, or 0 to leave
// the count alone. An offset already passed moves nothing, and the end of the input stops the loop
// early.
void LineReader::SkipTo(std::uint64_t offset, std::size_t number, const Skipped& skipped) {
  for (;;) {
    const std::uint64_t here = base_ + begin_;
    if (here >= offset) break;
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(offset - here, static_cast<std::uint64_t>(end_ - begin_)));
    if (take > 0) {
      skipped(std::string_view(buffer_.data() + begin_, take));
      begin_ += take;
      scan_ = begin_;
    }
    if (base_ + begin_ < offset && begin_ == end_ && !Fill()) break;
  }
  // Next adds one before it gives a number, so the count is set to one less.
  lineNumber_ = number == 0 ? lineNumber_ : number - 1;
  midLine_ = blankSoFar_ = false;  // `offset` is the start of a line
}

// Finds the next key line and gives it through Next; all bytes before it go to `skipped`, in
// order. At the end of the file the remaining bytes go there too and the result is false. Whole
// lines are passed over in blocks, and only their count is taken.
bool LineReader::NextKey(Line* line, const Skipped& skipped) {
  for (;;) {
    const std::size_t key = FindKeyLine();
    // Without a key line, bytes after the last line end stay in the buffer, as they may be the
    // start of one.
    const std::size_t upTo = key != std::string_view::npos ? key : LastLineEnd();
    if (upTo > begin_) {
      const std::size_t lines = CountLines(begin_, upTo);
      // The last line skipped, for the end of the file.
      std::size_t start = upTo - unitBytes_;
      while (start > begin_) {
        const bool lineEnd = buffer_[start - unitBytes_] == '\n' &&
                             (unitBytes_ == 1 || buffer_[start - 1] == 0) &&
                             (unitBytes_ == 1 || (start - unitBytes_ - begin_) % 2 == 0);
        if (lineEnd) break;
        start -= unitBytes_;
      }
      // The last skipped line continues earlier pieces only if it is also the first line of this
      // stretch.
      Note(start, upTo, lineNumber_ + lines, start == begin_ && midLine_);
      lineNumber_ += lines;
      skipped(std::string_view(buffer_.data() + begin_, upTo - begin_));
      begin_ = scan_ = upTo;
      midLine_ = blankSoFar_ = false;
    } else if (key == std::string_view::npos && end_ - begin_ == buffer_.size()) {
      // A line longer than the piece, no key line so far: handed over as
      // far as it goes, rather than held whole. Blanks alone may yet be
      // followed by a key line's '[', which then starts the key line.
      bool blank = false;
      const std::size_t piece = LinePiece(&blank);
      Note(begin_, begin_ + piece, lineNumber_ + 1, midLine_);
      skipped(std::string_view(buffer_.data() + begin_, piece));
      begin_ = scan_ = begin_ + piece;
      // Stays true only while every piece of the line so far was blank, so that FindKeyLine may
      // still accept a '[' that follows.
      blankSoFar_ = blank && (!midLine_ || blankSoFar_);
      midLine_ = true;
      continue;
    }
    // The buffer now starts at the key line, so Next returns exactly that line, reading more if
    // its end is still to come.
    if (key != std::string_view::npos) return Next(line);
    if (!Fill()) {
      if (begin_ >= end_) return false;
      // The last line, without a line end.
      Line rest;
      Next(&rest);
      skipped(rest.bytes);
      return false;
    }
  }
}

// Length of the part of an overlong line that can be handed over now: whole units, and in 8-bit
// text nothing from a possible UTF-8 sequence at the very end. At most four bytes are held back
// from a full buffer of 16 or more, so the result is never zero. `blank` tells whether all the
// units looked at were blanks.
std::size_t LineReader::LinePiece(bool* blank) const {
  const char* data = buffer_.data();
  std::size_t piece = (end_ - begin_) / unitBytes_ * unitBytes_;
  *blank = true;
  for (std::size_t i = begin_; *blank && i < begin_ + piece; i += unitBytes_)
    *blank = (data[i] == ' ' || data[i] == '\t') && (unitBytes_ == 1 || data[i + 1] == 0);
  // Not inside a UTF-8 sequence, so that a check of UTF-8 sees whole ones.
  if (unitBytes_ == 1) {
    std::size_t back = 0;
    while (back < 3 && back < piece &&
           (static_cast<unsigned char>(data[begin_ + piece - 1 - back]) & 0xC0) == 0x80)
      ++back;
    // With E2 82 at the end, one continuation byte is stepped over and E2 is the lead, so two
    // bytes are kept for the next piece. A complete sequence at the end is kept back as well.
    if (back < piece && static_cast<unsigned char>(data[begin_ + piece - 1 - back]) >= 0xC0)
      piece -= back + 1;
  }
  return piece;
}

// The index counts units, not bytes, so callers walk both widths alike.
char32_t LineReader::UnitAt(const Line& line, std::size_t index) const {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(line.bytes.data());
  if (unitBytes_ == 1) return b[index];
  return static_cast<char32_t>(b[2 * index] | (b[2 * index + 1] << 8));
}

// Puts the line's text without its line end into `text`: UTF-16 becomes UTF-8, other bytes are
// copied unchanged. False for an unpaired surrogate, with the reason in `error` unless that is
// null.
bool LineReader::Text(const Line& line, std::string* text, std::string* error) const {
  const std::string_view body = line.body();
  if (unitBytes_ == 1) {
    text->assign(body.data(), body.size());
    return true;
  }
  text->clear();
  text->reserve(body.size() / 2);
  std::size_t at = 0;
  const char32_t unpaired = AppendUtf16Le(body, text, &at);
  if (unpaired != 0 && error) *error = "invalid UTF-16: unpaired surrogate " + CodePointName(unpaired);
  return unpaired == 0;
}

// Classifies a line from its units without decoding it. `inHex` says that the line before ended in
// continued hex data, which the caller learns from that line's `continues`.
LineReader::Shape LineReader::ShapeOf(const Line& line, bool inHex) const {
  Shape shape;
  const std::size_t n = Units(line);
  std::size_t i = 0;
  while (i < n && Blank(UnitAt(line, i))) ++i;
  std::size_t last = n;
  while (last > i && Blank(UnitAt(line, last - 1))) --last;
  const bool endsInBackslash = last > i && UnitAt(line, last - 1) == '\\';
  // Hex data from `k` goes on when a backslash comes before any comment.
  auto hexGoesOn = [&](std::size_t k) {
    for (; k < last; ++k) {
      const char32_t c = UnitAt(line, k);
      if (c == ';') return false;
      if (c == '\\') return true;
    }
    return false;
  };
  // A '[' ends a continued value, so such a line falls through and is classified as a key line.
  if (inHex && !(i < n && UnitAt(line, i) == '[')) {
    shape.kind = Kind::Continuation;
    shape.continues = endsInBackslash && hexGoesOn(i);
    return shape;
  }
  if (i == n) return shape;
  const char32_t first = UnitAt(line, i);
  if (first == ';' || first == '#') {
    shape.kind = Kind::Comment;
  } else if (first == '[') {
    shape.kind = Kind::Key;
  } else if (first == '"' || first == '@') {
    shape.kind = Kind::Value;
    std::size_t k = i + 1;
    if (first == '"') {
      for (;;) {
        if (k >= last) return shape;  // an unterminated name
        const char32_t c = UnitAt(line, k);
        if (c == '\\') {
          // Skips the escaped character too, so the quote in `"a\"b"` does not end the name. k may
          // pass `last`, which the check at the top of the loop catches.
          k += 2;
        } else if (c == '"') {
          ++k;
          break;
        } else {
          ++k;
        }
      }
    }
    while (k < last && Blank(UnitAt(line, k))) ++k;
    if (k >= last || UnitAt(line, k) != '=') return shape;
    ++k;
    while (k < last && Blank(UnitAt(line, k))) ++k;
    // Other data, such as quoted text or dword, leaves hexData and `continues` as they were.
    if (k + 3 > last || Upper(UnitAt(line, k)) != 'H' || Upper(UnitAt(line, k + 1)) != 'E' ||
        Upper(UnitAt(line, k + 2)) != 'X')
      return shape;
    k += 3;
    // Scanned from just after "hex", so a line broken right after `hex(7):\` also counts as
    // continued.
    if (endsInBackslash) shape.continues = hexGoesOn(k);
    if (k < last && UnitAt(line, k) == ':') {
      shape.hexData = true;
      shape.hexType = kTypeBinary;
    } else if (k < last && UnitAt(line, k) == '(') {
      std::uint32_t type = 0;
      std::size_t digits = 0;
      for (++k; k < last && UnitAt(line, k) != ')'; ++k, ++digits) {
        const char32_t c = Upper(UnitAt(line, k));
        const int h = c >= '0' && c <= '9'   ? static_cast<int>(c - '0')
                      : c >= 'A' && c <= 'F' ? static_cast<int>(c - 'A' + 10)
                                             : -1;
        // Eight digits fill 32 bits; a ninth, or a character that is no hex digit, returns with
        // hexData not set. `hex(1F)` gives 1 * 16 + 15 = 31.
        if (h < 0 || digits == 8) return shape;
        type = type * 16 + static_cast<std::uint32_t>(h);
      }
      // Needs the closing parenthesis and at least one digit, so `hex()` is not taken as hex data.
      shape.hexData = k < last && digits > 0;
      shape.hexType = type;
    }
  } else {
    shape.kind = Kind::Other;
  }
  return shape;
}

// The same test that ShapeOf makes for a key line, for callers that need nothing else; an empty or
// blank line is none.
bool LineReader::IsKeyLine(const Line& line) const {
  const std::size_t n = Units(line);
  std::size_t i = 0;
  while (i < n && Blank(UnitAt(line, i))) ++i;
  return i < n && UnitAt(line, i) == '[';
}


}  // namespace regfile
