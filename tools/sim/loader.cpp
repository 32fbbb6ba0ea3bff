#include "loader.h"

#include <utility>
#include <vector>

#include "memreg_sink.h"
#include "registry/memory/memreg.h"

namespace sim {

namespace {

using regfile::LineReader;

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

// A key line's path as the registry names it (UTF-8), from file text.
std::string RegistryPath(const regfile::KeyLine& key, bool utf8Text) {
  std::string path(key.root);
  path += utf8Text ? std::string(key.rest) : memreg::UnicodeName(std::string(key.rest));
  return path;
}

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
  std::string text, error;
  const bool haveHeader = reader.Next(&line);
  if (haveHeader) reader.Text(line, &text);
  if (!haveHeader || !regfile::ParseHeader(text, &summary.format)) {
    throw regfile::Error(file, 1,
                         "missing header: expected '" + std::string(regfile::kHeaderVersion5) +
                             "' or '" + regfile::kHeaderRegedit4 + "' as the first line");
  }
  summary.crlf = line.endBytes == (reader.encoding() == regfile::Encoding::Utf16Le ? 4u : 2u);
  // A version 5 file without byte order mark is UTF-8 if it is valid UTF-8.
  const bool maybeUtf8 = summary.encoding == regfile::Encoding::EightBit &&
                         summary.format == regfile::Format::Version5;
  bool validUtf8 = true, nonAscii = false;

  std::vector<KeptLine> kept;
  std::vector<std::pair<std::string, bool>> listed;  // area key paths (file text), deleting
  Place block = Place::Outside;                      // the key the lines belong to
  bool inHex = false;
  LineReader::Shape shape;
  bool ended = true;
  while (reader.Next(&line)) {
    shape = reader.ShapeOf(line, inHex);
    inHex = shape.continues;
    ended = line.ended();
    if (maybeUtf8 && validUtf8 && regfile::HasNonAscii(line.body())) {
      nonAscii = true;
      validUtf8 = regfile::ValidUtf8(line.body());
    }
    if (shape.kind == LineReader::Kind::Key) {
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
      std::string path(key.root);
      path += key.rest;
      block = area_.Classify(path);
      if (block == Place::Outside) continue;
      if (!clean) throw regfile::Error(file, line.number, error);
      if (key.deleting) block = Place::Outside;  // no values follow a [-KEY] line
      if (!key.deleting && block == Place::Inside) ++summary.areaLines;
      anyArea_ = true;
      listed.emplace_back(path, key.deleting);
      kept.push_back(KeptLine{line.number, text, line.ended()});
      continue;
    }
    if (block != Place::Inside) continue;
    if (!reader.Text(line, &text, &error)) throw regfile::Error(file, line.number, error);
    kept.push_back(KeptLine{line.number, text, line.ended()});
  }

  // The end of the file.
  if (reader.halfUnit()) {
    warnings_.Add(file, line.number,
                  "the file ends in the middle of a UTF-16 character: " + regfile::kCutOff);
  } else if (inHex) {
    warnings_.Add(file, line.number,
                  "the file ends where hex data was continued with '\\': " + regfile::kCutOff);
  } else if (!ended && shape.kind != LineReader::Kind::Empty &&
             shape.kind != LineReader::Kind::Comment) {
    warnings_.Add(file, line.number, "the last line has no line end: " + regfile::kCutOff);
  }
  if (maybeUtf8 && nonAscii && validUtf8) {
    summary.encoding = regfile::Encoding::Utf8;
    warnings_.Add(file, 0, regfile::Utf8Note());
  }

  const bool utf8Text = summary.encoding != regfile::Encoding::EightBit;
  for (const auto& entry : listed) {
    regfile::KeyLine key;
    std::string reason;
    regfile::SplitKeyLine("[" + entry.first + "]", &key, &reason);
    std::string folded = memreg::FoldedName(RegistryPath(key, utf8Text));
    const bool inside = area_.Classify(entry.first) == Place::Inside;
    if (entry.second) {
      listing_.inPlace = false;
    } else if (!listing_.listed.insert(folded).second && inside) {
      listing_.inPlace = false;
    }
  }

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
                      " and HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices): the "
                      "preview assumes a machine without them");
  } else if (!memreg::KeyExists(kServicesRootPath)) {
    warnings_.Add(names_, 0,
                  "no " + std::string(kServicesRootPath) +
                      ": the preview assumes a machine without it");
  }
}

}  // namespace sim
