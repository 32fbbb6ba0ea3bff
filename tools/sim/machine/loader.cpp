#include "tools/sim/machine/loader.h"

#include <utility>
#include <vector>

#include "common/kx2750.h"
#include "registry/memory/memreg.h"
#include "tools/sim/machine/memreg_sink.h"

namespace sim {

namespace {

using regfile::LineReader;

// A 64-bit Windows key that both views list (so an export by a 32-bit
// program holds it too), and 32-bit Windows has not.
const char kClassesWow64Node[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\" KX_WOW64_NODE;

// The area's lines of one input, kept until its encoding is settled, then
// handed to the parser.
struct KeptLine {
  std::size_t number;
  std::string text;
  bool ended;
};

class KeptLines : public regfile::LineSource {
 public:
  explicit KeptLines(const std::vector<KeptLine>& lines) : lines_(lines) {}
  bool Next(std::string_view* line, std::size_t* number, bool* ended) override {
    if (next_ >= lines_.size()) return false;
    const KeptLine& kept = lines_[next_++];
    *line = kept.text;
    *number = kept.number;
    *ended = kept.ended;
    return true;
  }

 private:
  const std::vector<KeptLine>& lines_;
  std::size_t next_ = 0;
};

}  // namespace

InputSummary Loader::Load(LineReader& reader) {
  const std::string& file = reader.fileName();
  InputSummary summary;
  summary.name = file;
  summary.encoding = reader.encoding();
  summary.byteOrderMark = !reader.byteOrderMark().empty();
  if (!names_.empty()) names_ += ", ";
  names_ += file;

  LineReader::Line line;
  std::string text, error, path;
  std::string lastImplied;  // the ancestor a key line outside the area made exist last
  const bool haveHeader = reader.Next(&line);
  if (haveHeader) reader.Text(line, &text);
  if (!haveHeader || !regfile::ParseHeader(text, &summary.format))
    throw regfile::Error(file, 1, regfile::MissingHeader(reader.start(), text));
  summary.crlf = line.endBytes == (reader.encoding() == regfile::Encoding::Utf16Le ? 4u : 2u);
  // A version 5 file without byte order mark is UTF-8 if it is valid UTF-8.
  const bool maybeUtf8 = summary.encoding == regfile::Encoding::EightBit &&
                         summary.format == regfile::Format::Version5;
  bool validUtf8 = true, nonAscii = false;

  std::vector<KeptLine> kept;
  std::vector<Mark> marks;  // rest in file text until the encoding is settled
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t open = kNone;  // the mark of the area key whose lines are being read
  std::size_t lastRoot = regfile::kRootCount;
  Place block = Place::Outside;  // the key the lines belong to
  bool inHex = false;            // an area line's hex data goes on with the next line
  auto checkUtf8 = [&](std::string_view bytes) {
    if (maybeUtf8 && validUtf8 && regfile::HasNonAscii(bytes)) {
      nonAscii = true;
      validUtf8 = regfile::ValidUtf8(bytes);
    }
  };
  for (;;) {
    // Outside the area only the key lines are looked at.
    if (block == Place::Inside) {
      if (!reader.Next(&line)) break;
      checkUtf8(line.body());
      if (!reader.IsKeyLine(line)) {
        if (!reader.Text(line, &text, &error)) throw regfile::Error(file, line.number, error);
        kept.push_back(KeptLine{line.number, text, line.ended()});
        inHex = reader.ShapeOf(line, inHex).continues;
        continue;
      }
      // The parser sees only the area's lines, not this one when it is
      // outside: the value cut short is told here.
      if (inHex) throw regfile::Error(file, line.number, regfile::kKeyLineInHex);
    } else {
      if (!reader.NextKey(&line, checkUtf8)) break;
      checkUtf8(line.body());
    }
    if (open != kNone) marks[open].end = line.offset;
    open = kNone;
    const bool clean = reader.Text(line, &text, &error);
    regfile::KeyLine key;
    std::string reason;
    if (!regfile::SplitKeyLine(text, &key, &reason)) {
      if (!line.ended()) reason += " (" + regfile::kCutOff + ")";
      throw regfile::Error(file, line.number, reason);
    }
    if (!key.deleting) {
      ++summary.keyLines;
      if (key.root == "HKEY_LOCAL_MACHINE") ++summary.machineLines;
    }
    // The area's names are ASCII, so the file text classifies as it stands.
    path.assign(key.root.data(), key.root.size());
    path.append(key.rest.data(), key.rest.size());
    bool nearArea = false;
    block = area_.Classify(path, &nearArea);
    const std::size_t root = regfile::RootIndexOf(key.root);
    const bool firstOfRoot = root != lastRoot;
    lastRoot = root;
    if (block == Place::Outside) {
      if (!key.deleting && !classesWow64Node_ && regfile::SameName(path, kClassesWow64Node))
        classesWow64Node_ = true;
      // A key below one of the area's ancestors makes that ancestor exist,
      // as the key line of its own would (the area's names are ASCII); the
      // writer of --after sees the line.
      const std::string_view implied = area_.DeepestAncestor(path);
      const bool implies = !key.deleting && implied.find('\\') != std::string_view::npos &&
                           implied != lastImplied;
      if (firstOfRoot || nearArea || implies) {
        marks.push_back(Mark{line.offset, 0, line.number, Place::Outside, key.deleting, root,
                             std::string(key.rest), std::string()});
      }
      if (implies) {
        lastImplied.assign(implied.data(), implied.size());
        kept.push_back(KeptLine{line.number, "[" + lastImplied + "]", true});
        anyArea_ = true;
      }
      continue;
    }
    lastImplied.clear();
    if (!clean) throw regfile::Error(file, line.number, error);
    marks.push_back(Mark{line.offset, 0, line.number, block, key.deleting, root,
                         std::string(key.rest), std::string()});
    if (block == Place::Inside) open = marks.size() - 1;
    if (key.deleting) block = Place::Outside;  // no values follow a [-KEY] line
    anyArea_ = true;
    kept.push_back(KeptLine{line.number, text, line.ended()});
  }
  summary.bytes = reader.offset();
  if (open != kNone) marks[open].end = summary.bytes;

  // The end of the file.
  const LineReader::LastLine& last = reader.lastLine();
  summary.halfUnit = reader.halfUnit();
  if (summary.halfUnit) {
    warnings_.Add(file, last.number,
                  "the file ends in the middle of a UTF-16 character: " + regfile::kCutOff);
  } else if (last.continued) {
    warnings_.Add(file, last.number,
                  "the file ends where hex data was continued with '\\': " + regfile::kCutOff);
  } else if (!last.ended && last.first != 0 && last.first != ';' && last.first != '#') {
    // A comment or blanks cut short lose nothing.
    warnings_.Add(file, last.number, "the last line has no line end: " + regfile::kCutOff);
  }
  if (maybeUtf8 && nonAscii && validUtf8) {
    summary.encoding = regfile::Encoding::Utf8;
    warnings_.Add(file, 0, regfile::Utf8Note());
  }

  const bool utf8Text = summary.encoding != regfile::Encoding::EightBit;
  for (Mark& mark : marks) {
    if (!utf8Text) mark.rest = memreg::UnicodeName(mark.rest);
    if (mark.place == Place::Outside) continue;
    mark.folded = memreg::FoldedName(regfile::kRootNames[mark.root] + mark.rest);
    if (mark.deleting) {
      listing_.inPlace = false;
    } else if (!listing_.listed.insert(mark.folded).second && mark.place == Place::Inside) {
      listing_.inPlace = false;
    }
  }
  listing_.marks.push_back(std::move(marks));

  regfile::TextForm form;
  form.unicodeText = utf8Text;
  form.utf16Data = summary.format == regfile::Format::Version5;
  regfile::ReadOptions options;
  options.unicodeNames = true;    // the registry keeps names as Unicode
  options.replaceMissing = true;  // string data as the 8-bit functions see it
  options.warn = [](const regfile::Error&) {};  // the file's end is told above
  KeptLines lines(kept);
  MemregSink sink;
  regfile::ReadBody(lines, form, file, sink, options);
  return summary;
}

void Loader::Finish() {
  if (!anyArea_) {
    warnings_.Add(names_, 0,
                  "none of the keys the call reads or writes (below " +
                      std::string(kServicesRootPath) +
                      " and HKEY_LOCAL_MACHINE\\" KX_LOGDEVICES_PATH "): the preview assumes a "
                      "machine without them");
  } else if (!memreg::KeyExists(kServicesRootPath)) {
    warnings_.Add(names_, 0,
                  "no " + std::string(kServicesRootPath) +
                      ": the preview assumes a machine without it");
  }
}

}  // namespace sim
