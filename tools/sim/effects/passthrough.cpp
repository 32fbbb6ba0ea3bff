#include "tools/sim/effects/passthrough.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "regfile/codepage.h"

namespace sim {

namespace {

using regfile::LineReader;

bool SameValue(const memreg::Value& a, const memreg::Value& b) {
  return a.name == b.name && a.type == b.type && a.data == b.data;
}

bool SameKey(const memreg::Key& a, const memreg::Key& b) {
  if (a.path != b.path || a.values.size() != b.values.size()) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (!SameValue(a.values[i], b.values[i])) return false;
  return true;
}

std::string_view DataOf(const memreg::Value& v) {
  return std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size());
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Two key names (UTF-8) in the registry's order: folded to upper case as
// memreg folds them, then byte by byte; ASCII names as regfile compares them.
int CompareNames(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) return regfile::CompareNames(a, b);
  const std::string fa = memreg::FoldedName(std::string(a));
  const std::string fb = memreg::FoldedName(std::string(b));
  return fa < fb ? -1 : fa == fb ? 0 : 1;
}

// A key to write where the inputs do not list it, with its place in the
// registry's order: its root's index and its names below it.
struct Placed {
  const memreg::Key* key = nullptr;
  std::size_t root = 0;
  std::vector<std::string> names;
};

Placed PlacedOf(const memreg::Key& key) {
  Placed placed;
  placed.key = &key;
  placed.root = regfile::RootIndex(key.path);
  std::size_t at = key.path.find('\\');
  while (at != std::string::npos) {
    std::size_t end = key.path.find('\\', at + 1);
    placed.names.push_back(key.path.substr(at + 1, (end == std::string::npos ? key.path.size() : end) - at - 1));
    at = end;
  }
  return placed;
}

// Whether `a` comes before the key `root`\`rest` (rest from its backslash,
// UTF-8) when the registry lists keys in pre-order: a key before its
// subkeys, subkeys in enumeration order, the roots in kRootNames' order.
bool ListedBefore(const Placed& a, std::size_t root, std::string_view rest) {
  if (a.root != root) return a.root < root;
  std::size_t j = rest.empty() ? std::string_view::npos : 0;
  for (const std::string& name : a.names) {
    if (j == std::string_view::npos) return false;  // below the key
    const std::size_t end = rest.find('\\', j + 1);
    const std::string_view other =
        rest.substr(j + 1, (end == std::string_view::npos ? rest.size() : end) - j - 1);
    const int c = CompareNames(name, other);
    if (c != 0) return c < 0;
    j = end;
  }
  return j != std::string_view::npos;  // a parent of the key
}

// The value a few lines of a key's block set (or delete).
class CaptureSink : public regfile::Sink {
 public:
  void CreateKey(std::string_view) override {}
  void DeleteKey(std::string_view) override {}
  void SetValue(std::string_view name, std::uint32_t type, std::string_view data) override {
    set = true;
    deleted = false;
    this->name.assign(name.data(), name.size());
    this->type = type;
    this->data.assign(data.data(), data.size());
  }
  void DeleteValue(std::string_view name) override {
    set = false;
    deleted = true;
    this->name.assign(name.data(), name.size());
  }
  bool set = false, deleted = false;
  std::string name, data;
  std::uint32_t type = 0;
};

// A copy of a line, kept beyond the reader's next line.
struct HeldLine {
  std::string bytes;  // with its line end
  std::string half;   // a UTF-16 file's last byte, half a unit, apart from them
  std::size_t endBytes = 0;
  std::size_t number = 0;
  LineReader::Shape shape;
  std::string text;  // decoded, without the line end
  bool clean = true;  // no unpaired surrogate in UTF-16 text
  std::string error;  // what is wrong with it otherwise
};

class HeldLines : public regfile::LineSource {
 public:
  HeldLines(std::string first, const std::vector<const HeldLine*>& lines)
      : first_(std::move(first)), lines_(lines) {}
  bool Next(std::string_view* line, std::size_t* number, bool* ended) override {
    *ended = true;
    if (!gaveFirst_) {
      gaveFirst_ = true;
      *line = first_;
      *number = lines_.empty() ? 0 : lines_[0]->number;
      return true;
    }
    if (next_ >= lines_.size()) return false;
    const HeldLine* held = lines_[next_++];
    *line = held->text;
    *number = held->number;
    *ended = held->endBytes != 0;
    return true;
  }

 private:
  std::string first_;
  const std::vector<const HeldLine*>& lines_;
  bool gaveFirst_ = false;
  std::size_t next_ = 0;
};

}  // namespace

regfile::WriterOptions LayoutOf(const InputSummary& input) {
  regfile::WriterOptions layout = regfile::RegeditLayout(input.format);
  layout.encoding = input.encoding;
  layout.byteOrderMark = input.byteOrderMark;
  layout.crlf = input.crlf;
  return layout;
}

struct AfterWriter::Impl {
  enum class Block { Copy, Drop, Rewrite };

  Impl(const Area& a, const AreaListing& l, const memreg::State& b, const memreg::State& af,
       const regfile::WriterOptions& lay, Output o)
      : area(a), listing(l), layout(lay), out(std::move(o)) {
    for (const memreg::Key& key : b) before.emplace(memreg::FoldedName(key.path), &key);
    for (const memreg::Key& key : af) after.emplace(memreg::FoldedName(key.path), &key);
    for (const auto& entry : before) {
      auto it = after.find(entry.first);
      if (it == after.end() || !SameKey(*entry.second, *it->second)) changed.insert(entry.first);
    }
    for (const auto& entry : after)
      if (!before.count(entry.first)) changed.insert(entry.first);
    for (const memreg::Key& key : af) {
      const std::string folded = memreg::FoldedName(key.path);
      const bool inside = area.Classify(key.path) == Place::Inside;
      if (listing.inPlace) {
        if (!listing.listed.count(folded) && changed.count(folded)) pending.push_back(PlacedOf(key));
      } else if (inside || !before.count(folded)) {
        pending.push_back(PlacedOf(key));
      }
    }
    regfile::WriterOptions options = layout;
    options.header = false;
    options.unicodeNames = true;
    options.blankBeforeKey = false;
    options.inKey = true;  // values of key lines passed through
    writer = std::make_unique<regfile::Writer>(options, [this](std::string_view bytes) {
      Settle();
      Put(bytes);
    });
    regfile::AppendEncoded('\r', layout.encoding, &crlf);
    regfile::AppendEncoded('\n', layout.encoding, &lf);
  }

  // Everything written goes through here.
  void Put(std::string_view bytes) {
    if (bytes.empty()) return;
    out(bytes);
    lastBytes.append(bytes.substr(bytes.size() - std::min(lf.size(), bytes.size())));
    if (lastBytes.size() > lf.size()) lastBytes.erase(0, lastBytes.size() - lf.size());
  }

  // Before bytes that do not go on with the input's last line (the
  // writer's, the next input's): the line end that line lacked, and no half
  // UTF-16 unit before them.
  void Settle() {
    half.clear();
    if (lastBytes.empty() || lastBytes == lf) return;
    out(layout.crlf ? crlf + lf : lf);
    lastBytes = lf;
  }

  // Raw bytes, after whatever the writer still holds.
  void Raw(std::string_view bytes) {
    writer->Flush();
    Put(bytes);
  }

  // A key line written or passed through: the area's ancestors it makes
  // (its path's), or takes away ([-KEY]).
  void Makes(std::string_view path, bool deleting) {
    if (deleting) {
      const std::string gone = memreg::FoldedName(std::string(path));
      std::vector<std::string> left;
      for (std::string& ancestor : made) {
        if (ancestor.compare(0, gone.size(), gone) != 0 ||
            (ancestor.size() > gone.size() && ancestor[gone.size()] != '\\'))
          left.push_back(std::move(ancestor));
      }
      made = std::move(left);
      return;
    }
    const std::string_view ancestor = area.DeepestAncestor(path);
    for (std::size_t at = ancestor.find('\\'); at != std::string_view::npos;) {
      at = ancestor.find('\\', at + 1);
      const std::string folded = memreg::FoldedName(std::string(ancestor.substr(0, at)));
      if (std::find(made.begin(), made.end(), folded) == made.end()) made.push_back(folded);
    }
  }

  // A key line of the area left out where it stands (a key the call deleted,
  // or one written at the end): the ancestor it made, when no line before
  // made it, goes in its place as a key line of its own, so that the file
  // still makes it there and so spelled.
  void LeftOut(std::string_view path) {
    const std::string_view ancestor = area.DeepestAncestor(path);
    if (ancestor.find('\\') == std::string_view::npos) return;
    const std::string folded = memreg::FoldedName(std::string(ancestor));
    if (std::find(made.begin(), made.end(), folded) != made.end()) return;
    writer->Key(ancestor);
    writer->EndKey();
    Makes(ancestor, false);
  }

  [[noreturn]] void Fail(std::size_t line, const std::string& reason) const {
    throw regfile::Error(reader->fileName(), line, reason);
  }

  // The input read again is not the one loaded: nothing of it is written.
  [[noreturn]] void Changed() const {
    reader->SkipTo(std::numeric_limits<std::uint64_t>::max(), 0, [](std::string_view) {});
    Fail(0, "the input changed since it was loaded (" + std::to_string(summary.bytes) +
                " bytes then, " + std::to_string(reader->offset()) + " now)");
  }

  // A line's text (UTF-8) in the layout's encoding, with its line end.
  void Transcoded(std::string_view utf8, std::size_t endBytes, std::size_t line) {
    scratch.clear();
    const bool crlf = endBytes == 2 * unit;
    auto put = [&](char32_t c) {
      if (!regfile::AppendEncoded(c, layout.encoding, &scratch))
        Fail(line, "character " + regfile::CodePointName(c) +
                       " cannot be written to a REGEDIT4 file (" + regfile::kCodePageName + ")");
    };
    for (std::size_t i = 0; i < utf8.size();)
      put(static_cast<char32_t>(Utf8Next(utf8.data(), utf8.size(), &i)));
    if (endBytes != 0) {
      if (crlf) put('\r');
      put('\n');
    }
    Raw(scratch);
  }

  // A line passed through in the layout's encoding, character by character
  // from its bytes as the input has them, written in pieces: a long line
  // costs no copy of its own.
  void TranscodedAsItStands(const LineReader::Line& line) {
    constexpr std::size_t kPiece = std::size_t(1) << 16;
    const std::string_view body = line.body();
    scratch.clear();
    auto put = [&](char32_t c) {
      if (!regfile::AppendEncoded(c, layout.encoding, &scratch))
        Fail(line.number, "character " + regfile::CodePointName(c) +
                              " cannot be written to a REGEDIT4 file (" + regfile::kCodePageName +
                              ")");
      if (scratch.size() >= kPiece) {
        Raw(scratch);
        scratch.clear();
      }
    };
    if (unit == 2) {
      const std::size_t size = body.size() / 2 * 2;  // whole units
      for (std::size_t i = 0; i < size;) {
        const char32_t c = static_cast<char32_t>(Utf16LeNext(body.data(), size, &i));
        if (Utf16IsSurrogate(c))
          Fail(line.number, "invalid UTF-16: unpaired surrogate " + regfile::CodePointName(c) +
                                ": it cannot be written in another encoding");
        put(c);
      }
    } else if (Utf8Input()) {
      for (std::size_t i = 0; i < body.size();)
        put(static_cast<char32_t>(Utf8Next(body.data(), body.size(), &i)));
    } else {
      for (char byte : body) put(regfile::CodePageToUnicode(static_cast<unsigned char>(byte)));
    }
    if (line.endBytes != 0) {
      if (line.endBytes == 2 * unit) put('\r');
      put('\n');
    }
    Raw(scratch);
  }

  // The input's text is UTF-8 (from UTF-16LE, or UTF-8 with or without its
  // mark), not 8-bit: as the loader settled it, which the reader alone
  // cannot tell for a version 5 file without a mark.
  bool Utf8Input() const { return summary.encoding != regfile::Encoding::EightBit; }

  std::string Utf8Text(const HeldLine& line) const {
    return Utf8Input() ? line.text : regfile::CodePageToUtf8(line.text);
  }

  // Lines as they are, or in the layout's form: text character by
  // character, and the values whose data is text in the file's format
  // (hex(1), hex(2), hex(7) from one format to the other) parsed and
  // written anew.
  void Emit(const std::vector<const HeldLine*>& lines) {
    if (sameForm) {
      for (const HeldLine* line : lines) {
        Raw(line->bytes);
        half = line->half;  // written at the end, when nothing comes after it
      }
      return;
    }
    for (std::size_t i = 0; i < lines.size();) {
      const HeldLine& line = *lines[i];
      if (line.shape.kind == LineReader::Kind::Value && reformat) {
        if (line.shape.hexData && regfile::IsTextType(line.shape.hexType)) {
          std::vector<const HeldLine*> unit{&line};
          std::size_t k = i + 1;
          bool goesOn = line.shape.continues;
          while (goesOn && k < lines.size()) {
            unit.push_back(lines[k]);
            goesOn = lines[k]->shape.continues;
            ++k;
          }
          if (!Rewritten(unit)) {
            for (const HeldLine* held : unit) TranscodedLine(*held);
          }
          i = k;
          continue;
        }
      }
      TranscodedLine(line);
      ++i;
    }
  }

  void TranscodedLine(const HeldLine& line) {
    if (!line.clean) Fail(line.number, line.error + ": it cannot be written in another encoding");
    Transcoded(Utf8Text(line), line.endBytes, line.number);
  }

  // Parses a value's lines (file text), with or without strict text data.
  CaptureSink Parse(const std::vector<const HeldLine*>& unit, bool replaceMissing) const {
    CaptureSink capture;
    HeldLines source("[HKEY_LOCAL_MACHINE\\x]", unit);
    regfile::TextForm form;
    form.unicodeText = Utf8Input();
    form.utf16Data = summary.format == regfile::Format::Version5;
    regfile::ReadOptions options;
    options.unicodeNames = true;
    options.replaceMissing = replaceMissing;
    options.warn = [](const regfile::Error&) {};
    regfile::ReadBody(source, form, reader->fileName(), capture, options);
    return capture;
  }

  // A value's lines written anew in the layout's form; false, with nothing
  // written, for lines that do not parse (outside the area the grammar is
  // not checked: they are transcoded character by character as they stand).
  // A character the code page lacks stops it.
  bool Rewritten(const std::vector<const HeldLine*>& unit) {
    CaptureSink value;
    try {
      value = Parse(unit, false);
    } catch (const regfile::Error&) {
      try {
        Parse(unit, true);
      } catch (const regfile::Error&) {
        return false;
      }
      throw;
    }
    try {
      if (value.set) writer->Value(value.name, value.type, value.data);
      if (value.deleted) writer->DeleteValue(value.name);
    } catch (const regfile::Error& e) {
      Fail(unit.front()->number, e.reason());
    }
    return true;
  }

  void WriteKey(const memreg::Key& key) {
    Makes(key.path, false);
    try {
      writer->Key(key.path);
      for (const memreg::Value& v : key.values) writer->Value(v.name, v.type, DataOf(v));
      writer->EndKey();
    } catch (const regfile::Error& e) {
      throw regfile::Error("", 0, "cannot write " + key.path + ": " + e.reason());
    }
  }

  // The keys the inputs do not list that come before root\rest.
  void PendingBefore(std::size_t root, std::string_view rest) {
    while (nextPending < pending.size() && ListedBefore(pending[nextPending], root, rest))
      WriteKey(*pending[nextPending++].key);
  }

  // An area key's block, written anew: the lines of the values the call
  // left alone as they were, the rest from the registry after the calls;
  // comments and blank lines where they were.
  void Rewrite() {
    const HeldLine& keyLine = held.front();
    auto a = after.find(heldKey);
    if (a != after.end()) {
      auto b = before.find(heldKey);
      const memreg::Key& now = *a->second;
      if (b != before.end() && b->second->path == now.path) {
        Emit({&keyLine});
      } else {
        try {
          writer->Key(now.path);
        } catch (const regfile::Error& e) {
          Fail(keyLine.number, e.reason());
        }
      }
      // The block's value lines, in file order, and the one each value was
      // loaded from (the last of its name), by folded name.
      struct ValueLines {
        std::size_t first = 0, end = 0;  // of `held`
        CaptureSink value;
      };
      std::vector<ValueLines> values;
      std::vector<bool> ofValue(held.size(), false);
      std::unordered_map<std::string, std::size_t> loaded;
      for (std::size_t i = 1; i < held.size();) {
        if (held[i].shape.kind != LineReader::Kind::Value) {
          ++i;
          continue;
        }
        ValueLines lines;
        lines.first = i;
        std::vector<const HeldLine*> unit{&held[i]};
        bool goesOn = held[i].shape.continues;
        ofValue[i++] = true;
        while (goesOn && i < held.size()) {
          unit.push_back(&held[i]);
          goesOn = held[i].shape.continues;
          ofValue[i++] = true;
        }
        lines.end = i;
        lines.value = Parse(unit, true);
        const std::string folded = memreg::FoldedName(lines.value.name);
        if (lines.value.set) {
          loaded[folded] = values.size();
        } else {
          loaded.erase(folded);
        }
        values.push_back(std::move(lines));
      }
      std::unordered_map<std::string, const memreg::Value*> was;  // by folded name
      if (b != before.end())
        for (const memreg::Value& v : b->second->values) was.emplace(memreg::FoldedName(v.name), &v);
      // The comments and blank lines before `line` not written yet (value
      // lines the call's values replace are left out).
      std::size_t next = 1;
      auto passTo = [&](std::size_t line) {
        std::vector<const HeldLine*> lines;
        for (; next < line; ++next)
          if (!ofValue[next]) lines.push_back(&held[next]);
        Emit(lines);
      };
      for (const memreg::Value& v : now.values) {
        const std::string folded = memreg::FoldedName(v.name);
        auto line = loaded.find(folded);
        const ValueLines* lines = line == loaded.end() ? nullptr : &values[line->second];
        auto old = was.find(folded);
        if (lines != nullptr) passTo(lines->first);
        if (lines != nullptr && old != was.end() && SameValue(*old->second, v) &&
            lines->value.name == v.name) {
          std::vector<const HeldLine*> unit;
          for (std::size_t k = lines->first; k < lines->end; ++k) unit.push_back(&held[k]);
          Emit(unit);
        } else {
          try {
            writer->Value(v.name, v.type, DataOf(v));
          } catch (const regfile::Error& e) {
            Fail(keyLine.number, "cannot write " + now.path + ": " + e.reason());
          }
        }
        if (lines != nullptr) next = std::max(next, lines->end);
      }
      passTo(held.size());
      Makes(now.path, false);
    } else {
      LeftOut(heldPath);
    }
    held.clear();
  }

  HeldLine Hold(const LineReader::Line& line, const LineReader::Shape& shape, bool decode) {
    HeldLine h;
    const std::size_t whole = line.bytes.size() / unit * unit;
    h.bytes.assign(line.bytes.data(), whole);
    h.half.assign(line.bytes.data() + whole, line.bytes.size() - whole);
    h.endBytes = line.endBytes;
    h.number = line.number;
    h.shape = shape;
    if (decode) h.clean = reader->Text(line, &h.text, &h.error);
    return h;
  }

  void Input(LineReader& r, const InputSummary& s) {
    reader = &r;
    summary = s;
    unit = r.encoding() == regfile::Encoding::Utf16Le ? 2 : 1;
    sameForm = s.format == layout.format && s.encoding == layout.encoding;
    reformat = s.format != layout.format;
    LineReader::Line line;
    if (!r.Next(&line)) Changed();
    if (!first) Settle();  // the inputs before may end without a line end
    if (first) {
      if (sameForm && r.byteOrderMark().empty() == !layout.byteOrderMark) {
        Raw(r.byteOrderMark());
        Raw(line.bytes);
      } else {
        if (layout.byteOrderMark && layout.encoding == regfile::Encoding::Utf16Le) Raw("\xFF\xFE");
        if (layout.byteOrderMark && layout.encoding == regfile::Encoding::Utf8) Raw("\xEF\xBB\xBF");
        Transcoded(layout.format == regfile::Format::Version5 ? regfile::kHeaderVersion5
                                                             : regfile::kHeaderRegedit4,
                   line.endBytes == 0 ? 2 * unit : line.endBytes, line.number);
      }
    }
    first = false;
    const std::vector<Mark>& marks = listing.marks[inputs++];
    if (sameForm) {
      Marked(r, marks);
    } else {
      LineByLine(r);
    }
    if (r.offset() != s.bytes) Changed();
  }

  // The input in the file's own form: the bytes between the marks copied
  // as they are, the area's keys the call changed written anew at theirs.
  void Marked(LineReader& r, const std::vector<Mark>& marks) {
    const LineReader::Skipped raw = [this](std::string_view bytes) { Raw(bytes); };
    const LineReader::Skipped drop = [](std::string_view) {};
    LineReader::Line line;
    for (const Mark& mark : marks) {
      r.SkipTo(mark.offset, mark.line, raw);
      if (r.offset() != mark.offset) Changed();
      if (listing.inPlace && nextPending < pending.size()) PendingBefore(mark.root, mark.rest);
      const std::string path = regfile::kRootNames[mark.root] + mark.rest;
      if (mark.place != Place::Inside) {
        Makes(path, mark.deleting);
        continue;
      }
      if (mark.deleting || !listing.inPlace) {
        r.SkipTo(mark.end, 0, drop);
        if (r.offset() != mark.end) Changed();
        if (!mark.deleting) LeftOut(path);
        continue;
      }
      if (!changed.count(mark.folded)) {  // copied with the bytes after the mark
        Makes(path, false);
        continue;
      }
      heldKey = mark.folded;
      heldPath = path;
      bool inHex = false;
      while (r.offset() < mark.end && r.Next(&line)) {
        const LineReader::Shape shape = r.ShapeOf(line, inHex);
        inHex = shape.continues;
        held.push_back(Hold(line, shape, true));
      }
      if (r.offset() != mark.end) Changed();
      Rewrite();
    }
    // A UTF-16 file's last byte that is half a unit waits: it is written at
    // the end only when nothing comes after it.
    const std::uint64_t whole = summary.halfUnit ? summary.bytes - 1 : summary.bytes;
    if (r.offset() < whole) r.SkipTo(whole, 0, raw);
    r.SkipTo(std::numeric_limits<std::uint64_t>::max(), 0, [this](std::string_view bytes) {
      half.append(bytes);
    });
  }

  // The input transcoded, line by line.
  void LineByLine(LineReader& r) {
    LineReader::Line line;
    Block block = Block::Copy;
    bool inHex = false;
    std::string text;
    const LineReader::Skipped drop = [](std::string_view) {};
    for (;;) {
      LineReader::Shape shape;
      if (block == Block::Drop) {
        if (!r.NextKey(&line, drop)) break;
        shape.kind = LineReader::Kind::Key;
      } else {
        if (!r.Next(&line)) break;
        shape = r.ShapeOf(line, inHex);
        inHex = shape.continues;
        if (shape.kind != LineReader::Kind::Key) {
          if (block == Block::Rewrite) {
            held.push_back(Hold(line, shape, true));
          } else {
            Pass(line, shape);
          }
          continue;
        }
      }
      inHex = false;
      FlushCurrent();
      if (block == Block::Rewrite) Rewrite();
      r.Text(line, &text);
      regfile::KeyLine key;
      std::string reason;
      if (!regfile::SplitKeyLine(text, &key, &reason)) Fail(line.number, reason);
      std::string path(key.root);
      path += key.rest;
      const bool asUtf8 = Utf8Input() || IsAscii(key.rest);
      if (nextPending < pending.size() && listing.inPlace) {
        PendingBefore(regfile::RootIndexOf(key.root),
                      asUtf8 ? key.rest : std::string_view(regfile::CodePageToUtf8(key.rest)));
      }
      block = Block::Copy;
      const std::string utf8Path = asUtf8 ? path : regfile::CodePageToUtf8(path);
      if (area.Classify(path) == Place::Inside) {
        if (key.deleting || !listing.inPlace) {
          block = Block::Drop;
          if (!key.deleting) LeftOut(utf8Path);
          continue;
        }
        if (changed.count(memreg::FoldedName(utf8Path))) {
          block = Block::Rewrite;
          heldKey = memreg::FoldedName(utf8Path);
          heldPath = utf8Path;
          held.push_back(Hold(line, shape, true));
          continue;
        }
      }
      Makes(utf8Path, key.deleting);
      Pass(line, shape);
    }
    FlushCurrent();
    if (block == Block::Rewrite) Rewrite();
  }

  // A line passed through: as it is, or transcoded once its value is whole.
  void Pass(const LineReader::Line& line, const LineReader::Shape& shape) {
    if (sameForm) {
      Raw(line.bytes);
      return;
    }
    // Only text data of one format to the other is parsed and written anew.
    const bool textData = reformat && shape.kind == LineReader::Kind::Value && shape.hexData &&
                          regfile::IsTextType(shape.hexType);
    if (current.empty() && !shape.continues && !textData) {
      TranscodedAsItStands(line);
      return;
    }
    current.push_back(Hold(line, shape, true));
    if (!shape.continues) FlushCurrent();
  }

  void FlushCurrent() {
    if (current.empty()) return;
    std::vector<const HeldLine*> lines;
    for (const HeldLine& h : current) lines.push_back(&h);
    Emit(lines);
    current.clear();
  }

  void Finish() {
    while (nextPending < pending.size()) WriteKey(*pending[nextPending++].key);
    writer->Flush();
    Put(half);
    half.clear();
  }

  const Area& area;
  const AreaListing& listing;
  regfile::WriterOptions layout;
  Output out;
  std::unordered_map<std::string, const memreg::Key*> before, after;  // by folded path
  std::unordered_set<std::string> changed;
  std::vector<Placed> pending;  // keys to write where the inputs do not list them
  std::size_t nextPending = 0;
  std::unique_ptr<regfile::Writer> writer;

  bool first = true;
  std::size_t inputs = 0;  // read so far
  LineReader* reader = nullptr;
  InputSummary summary;
  std::size_t unit = 1;
  bool sameForm = true, reformat = false;
  std::vector<HeldLine> held;     // the area key's block being rewritten
  std::string heldKey;            // its folded path
  std::string heldPath;           // its path as the input spells it (UTF-8)
  // The area's ancestors the lines written so far make, folded.
  std::vector<std::string> made;
  std::vector<HeldLine> current;  // a value's lines, while it goes on
  std::string scratch;
  std::string crlf, lf;   // CR and LF in the layout's encoding
  std::string lastBytes;  // the last bytes written, as many as LF has
  std::string half;       // held back: a UTF-16 input's last byte, half a unit
};

AfterWriter::AfterWriter(const Area& area, const AreaListing& listing, const memreg::State& before,
                         const memreg::State& after, const regfile::WriterOptions& layout,
                         Output output)
    : impl_(std::make_unique<Impl>(area, listing, before, after, layout, std::move(output))) {}

AfterWriter::~AfterWriter() = default;

void AfterWriter::Input(regfile::LineReader& reader, const InputSummary& summary) {
  impl_->Input(reader, summary);
}

void AfterWriter::Finish() { impl_->Finish(); }

}  // namespace sim
