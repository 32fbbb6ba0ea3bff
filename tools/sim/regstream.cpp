#include "regstream.h"

#include <cstring>
#include <utility>

#include "codepage.h"

namespace regfile {

namespace {

bool Blank(char32_t c) { return c == ' ' || c == '\t'; }

char32_t Upper(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

}  // namespace

std::string CodePointName(char32_t c) {
  std::string s = "U+";
  int digits = c > 0xFFFF ? 6 : 4;
  for (int i = digits - 1; i >= 0; --i) s += "0123456789ABCDEF"[(c >> (4 * i)) & 0xF];
  return s;
}

LineReader::LineReader(Input input, std::string fileName, std::size_t pieceBytes)
    : input_(std::move(input)), file_(std::move(fileName)), buffer_(pieceBytes < 16 ? 16 : pieceBytes) {
  while (end_ < 3 && Fill()) {
  }
  const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer_.data());
  if (end_ >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    encoding_ = Encoding::Utf16Le;
    unitBytes_ = 2;
    bom_ = "\xFF\xFE";
  } else if (end_ >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    throw Error(file_, 1, "UTF-16 big-endian text is not read: save the file as UTF-16LE");
  } else if (end_ >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    encoding_ = Encoding::Utf8;
    bom_ = "\xEF\xBB\xBF";
  }
  begin_ = scan_ = bom_.size();
}

bool LineReader::Fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    scan_ -= begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // a line longer than a piece
  std::size_t n = input_(buffer_.data() + end_, buffer_.size() - end_);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

bool LineReader::Next(Line* line) {
  for (;;) {
    char* const data = buffer_.data();
    if (unitBytes_ == 1) {
      const void* found = scan_ < end_ ? std::memchr(data + scan_, '\n', end_ - scan_) : nullptr;
      if (found != nullptr) {
        const std::size_t j = static_cast<const char*>(found) - data;
        line->bytes = std::string_view(data + begin_, j + 1 - begin_);
        line->endBytes = (j > begin_ && data[j - 1] == '\r') ? 2 : 1;
        line->number = ++lineNumber_;
        begin_ = scan_ = j + 1;
        return true;
      }
      scan_ = end_;
    } else {
      while (scan_ < end_) {
        const void* found = std::memchr(data + scan_, '\n', end_ - scan_);
        if (found == nullptr) {
          scan_ = end_;
          break;
        }
        const std::size_t j = static_cast<const char*>(found) - data;
        if ((j - begin_) % 2 != 0) {
          scan_ = j + 1;
          continue;
        }
        if (j + 1 >= end_) {
          scan_ = j;  // its high byte is still to come
          break;
        }
        if (data[j + 1] != 0) {
          scan_ = j + 2;
          continue;
        }
        line->bytes = std::string_view(data + begin_, j + 2 - begin_);
        line->endBytes = (j >= begin_ + 2 && data[j - 2] == '\r' && data[j - 1] == 0) ? 4 : 2;
        line->number = ++lineNumber_;
        begin_ = scan_ = j + 2;
        return true;
      }
    }
    if (!Fill()) {
      if (begin_ >= end_) return false;
      line->bytes = std::string_view(buffer_.data() + begin_, end_ - begin_);
      line->endBytes = 0;
      line->number = ++lineNumber_;
      halfUnit_ = unitBytes_ == 2 && line->bytes.size() % 2 != 0;
      begin_ = scan_ = end_;
      return true;
    }
  }
}

char32_t LineReader::UnitAt(const Line& line, std::size_t index) const {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(line.bytes.data());
  if (unitBytes_ == 1) return b[index];
  return static_cast<char32_t>(b[2 * index] | (b[2 * index + 1] << 8));
}

bool LineReader::Text(const Line& line, std::string* text, std::string* error) const {
  const std::string_view body = line.body();
  if (unitBytes_ == 1) {
    text->assign(body.data(), body.size());
    return true;
  }
  text->clear();
  text->reserve(body.size() / 2);
  bool clean = true;
  const std::size_t units = body.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = UnitAt(line, i);
    if (c < 0x80) {
      text->push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && UnitAt(line, i + 1) >= 0xDC00 &&
        UnitAt(line, i + 1) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (UnitAt(line, i + 1) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (clean && error) *error = "invalid UTF-16: unpaired surrogate " + CodePointName(c);
      clean = false;
      c = 0xFFFD;
    }
    AppendUtf8(c, text);
  }
  return clean;
}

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
  if (inHex) {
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
    if (!endsInBackslash) return shape;
    std::size_t k = i + 1;
    if (first == '"') {
      for (;;) {
        if (k >= last) return shape;  // an unterminated name
        const char32_t c = UnitAt(line, k);
        if (c == '\\') {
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
    if (k + 3 > last || Upper(UnitAt(line, k)) != 'H' || Upper(UnitAt(line, k + 1)) != 'E' ||
        Upper(UnitAt(line, k + 2)) != 'X')
      return shape;
    shape.continues = hexGoesOn(k + 3);
  } else {
    shape.kind = Kind::Other;
  }
  return shape;
}

bool Unencodable(std::string_view utf8, Encoding encoding, char32_t* c) {
  if (encoding != Encoding::EightBit) return false;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t u = extra == 0 ? b : b & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra && i + k < utf8.size(); ++k)
      u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += extra + 1;
    unsigned char byte;
    if (!UnicodeToCodePage(u, &byte)) {
      *c = u;
      return true;
    }
  }
  return false;
}

}  // namespace regfile
