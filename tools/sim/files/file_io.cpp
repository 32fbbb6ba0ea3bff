// OutputFiles: the checks of each output, its temporary file and the
// commit, over the system's file operations (file_platform.h).
#include "tools/sim/files/file_io.h"

#include "tools/sim/files/file_platform.h"

namespace sim {

namespace {

constexpr std::size_t kOutputBuffer = std::size_t(1) << 20;

const char kStandardOutput[] = "standard output";

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// The last name of a path, for the temporary file's name.
std::string Stem(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Spool::Spool(std::size_t memoryBytes) : memoryBytes_(memoryBytes) {}

Spool::~Spool() {
  if (file_ != platform::kNoHandle) platform::Close(file_);
}

bool Spool::Append(std::string_view bytes, std::string* error) {
  if (file_ == platform::kNoHandle && memory_.size() + bytes.size() <= memoryBytes_) {
    memory_.append(bytes.data(), bytes.size());
    return true;
  }
  if (file_ == platform::kNoHandle && !platform::CreateScratch("the report", &file_, error))
    return false;
  if (!platform::WriteAll(file_, bytes)) {
    *error = "cannot keep the report in a temporary file: " + platform::LastError();
    return false;
  }
  return true;
}

bool Spool::CopyTo(const std::function<void(std::string_view)>& out, std::string* error) {
  out(memory_);
  if (file_ == platform::kNoHandle) return true;
  if (!platform::Rewind(file_)) {
    *error = "cannot read back the report kept in a temporary file: " + platform::LastError();
    return false;
  }
  std::string piece(std::size_t(1) << 16, '\0');
  for (;;) {
    const long long n = platform::ReadSome(file_, &piece[0], piece.size());
    if (n == 0) return true;
    if (n < 0) {
      *error = "cannot read back the report kept in a temporary file: " + platform::LastError();
      return false;
    }
    out(std::string_view(piece.data(), static_cast<std::size_t>(n)));
  }
}

struct OutputFiles::File {
  std::string name;  // as given
  platform::OutputTarget target;
  std::string temp;
  // While a commit runs: a temporary file that holds the file replaced
  // (`aside`), until every file is in place.
  std::string backup;
  bool aside = false;
  platform::Handle handle = platform::kNoHandle;
  std::string buffer;
  bool standardOutput = false;
};

OutputFiles::OutputFiles() = default;

OutputFiles::~OutputFiles() {
  if (!committed_) RemoveTemps();
}

void OutputFiles::RemoveTemps() {
  for (auto& file : files_) {
    if (file->handle != platform::kNoHandle) platform::Close(file->handle);
    file->handle = platform::kNoHandle;
    if (!file->temp.empty()) platform::RemoveTemp(file->temp);
    file->temp.clear();
    if (!file->backup.empty()) platform::RemoveTemp(file->backup);
    file->backup.clear();
  }
}

void OutputFiles::Protect(const std::string& name, const FileIdentity& identity) {
  if (identity.known) inputs_.push_back(Protected{name, identity});
}

bool OutputFiles::toStandardOutput() const {
  for (const auto& file : files_)
    if (file->standardOutput) return true;
  return false;
}

std::string OutputFiles::DisplayName(int index) const {
  const File& file = *files_[static_cast<std::size_t>(index)];
  return file.name == "-" ? kStandardOutput : file.name;
}

int OutputFiles::Add(const std::string& path, std::string* error) {
  auto file = std::make_unique<File>();
  file->name = path;
  const std::string cannot = "cannot write " + Quoted(path) + ": ";
  if (path == "-") {
    if (toStandardOutput()) {
      *error = "only one output may be standard output ('-')";
      return -1;
    }
    file->standardOutput = true;
    file->target.kind = platform::OutputTarget::Kind::Stream;
  } else {
    std::string reason;
    if (!platform::ResolveOutput(path, &file->target, &reason)) {
      *error = cannot + reason;
      return -1;
    }
    const platform::OutputTarget& target = file->target;
    for (const Protected& input : inputs_) {
      if (target.identity == input.identity) {
        *error = cannot + "it is the input " + Quoted(input.name) + " (the same file)";
        return -1;
      }
    }
    for (const auto& other : files_) {
      const platform::OutputTarget& o = other->target;
      if (other->standardOutput && other->name == "-") continue;
      if (target.identity == o.identity ||
          (!target.resolved.empty() && target.resolved == o.resolved)) {
        *error = cannot + "it is the same file as the output " + Quoted(other->name);
        return -1;
      }
    }
    if (target.identity == platform::StandardStreamFile(2)) {
      *error = cannot + "it is the file standard error goes to, where the messages are written";
      return -1;
    }
    if (target.kind == platform::OutputTarget::Kind::File &&
        target.identity == platform::StandardStreamFile(1)) {
      // Replaced, it would take the report with it: written as "-" is.
      if (toStandardOutput()) {
        *error = "only one output may be standard output ('-'), and " + Quoted(path) + " is it";
        return -1;
      }
      file->standardOutput = true;
      file->target.kind = platform::OutputTarget::Kind::Stream;
      file->target.path.clear();
    } else if (!replaceNoFile_.empty() && target.kind == platform::OutputTarget::Kind::File &&
               target.identity.known) {
      *error = cannot + "it is there, and " + replaceNoFile_;
      return -1;
    }
  }
  const bool inPlace = file->target.kind == platform::OutputTarget::Kind::File;
  const std::string directory = inPlace ? file->target.directory : platform::TempDirectory();
  const std::string stem = inPlace ? Stem(file->target.path) : "reg2750-sim-output";
  if (!platform::CreateTemp(directory, stem, &file->handle, &file->temp, error)) {
    if (inPlace) *error = cannot + *error;
    return -1;
  }
  files_.push_back(std::move(file));
  return static_cast<int>(files_.size() - 1);
}

bool OutputFiles::Flush(File& file, std::string* error) {
  if (!platform::WriteAll(file.handle, file.buffer)) {
    *error = "cannot write " + Quoted(file.temp) + ": " + platform::LastError();
    return false;
  }
  file.buffer.clear();
  return true;
}

bool OutputFiles::Write(int index, std::string_view bytes, std::string* error) {
  File& file = *files_[static_cast<std::size_t>(index)];
  if (bytes.size() >= kOutputBuffer / 4) {  // large pieces go straight to the file
    if (!Flush(file, error)) return false;
    if (!platform::WriteAll(file.handle, bytes)) {
      *error = "cannot write " + Quoted(file.temp) + ": " + platform::LastError();
      return false;
    }
    return true;
  }
  file.buffer.append(bytes.data(), bytes.size());
  return file.buffer.size() < kOutputBuffer || Flush(file, error);
}

// After a failed commit: the files replaced get their old content back, the
// new ones go. Any that cannot be put back is named in `error`.
void OutputFiles::PutBack(std::string* error) {
  std::string left;
  for (auto& file : files_) {
    if (file->target.kind != platform::OutputTarget::Kind::File) continue;
    const bool replaced = file->temp.empty();
    bool back = true;
    if (file->aside) {
      back = platform::ReplaceWith(file->backup, file->target.path);
    } else if (replaced) {
      platform::RemoveTemp(file->target.path);  // made by this commit
    }
    if (!back) {
      left += (left.empty() ? "" : ", ") + Quoted(file->name) + " (its old content is in " +
              Quoted(file->backup) + ")";
      file->backup.clear();  // kept
    }
    file->aside = false;
  }
  if (!left.empty()) *error += "; replaced all the same: " + left;
}

bool OutputFiles::Commit(std::string* error) {
  for (auto& file : files_) {
    if (!Flush(*file, error)) return false;
    const platform::Handle handle = file->handle;
    file->handle = platform::kNoHandle;
    if (!platform::Close(handle)) {
      *error = "cannot write " + Quoted(file->temp) + ": " + platform::LastError();
      return false;
    }
  }
  // Each file replaced is kept aside until all are in place, so that a
  // failure can put back the ones replaced before it.
  for (auto& file : files_) {
    if (file->target.kind != platform::OutputTarget::Kind::File) continue;
    platform::Handle handle = platform::kNoHandle;
    std::string reason;
    if (!platform::CreateTemp(file->target.directory, Stem(file->target.path), &handle,
                              &file->backup, &reason)) {
      *error = "cannot replace " + Quoted(file->name) + ": " + reason;
      return false;
    }
    platform::Close(handle);
  }
  {
    // A stop now would leave some files replaced and others not.
    platform::StopsHeld held;
    for (auto& file : files_) {
      if (file->target.kind != platform::OutputTarget::Kind::File) continue;
      bool missing = false;
      file->aside = platform::KeepAside(file->target.path, file->backup, &missing);
      if (file->aside || missing) {
        if (platform::ReplaceWith(file->temp, file->target.path)) {
          file->temp.clear();
          continue;
        }
      }
      *error = "cannot replace " + Quoted(file->name) + ": " + platform::LastError();
      PutBack(error);
      return false;  // the temporary files are removed
    }
  }
  for (auto& file : files_) {
    if (!file->backup.empty()) platform::RemoveTemp(file->backup);
    file->backup.clear();
  }
  committed_ = true;
  // The files are in place; what goes to standard output or a device last.
  bool streamed = true;
  for (auto& file : files_) {
    if (file->temp.empty()) continue;
    std::string reason;
    if (streamed && !platform::CopyToStream(file->temp, file->target.path, &reason)) {
      *error = "cannot write to " + (file->standardOutput ? kStandardOutput : Quoted(file->name)) +
               ": " + reason;
      streamed = false;
    }
    platform::RemoveTemp(file->temp);
    file->temp.clear();
  }
  streamFailed_ = !streamed;
  return streamed;
}

}  // namespace sim
