// The resource compiler, run by the build on the host.
//
//   restool --table SYMBOL OUT.cpp ROOT FILE...
//       writes OUT.cpp defining qv::SYMBOL, a TResourceTable (foundation/Resources.h) of one
//       resource per FILE: ROOT/<type>/<name>.<ext> gives the type and the name; .form files
//       are compiled from form text, .cursor files from cursor text (framework/CursorData.h),
//       .commands, .menu and .hotkeys files from the data texts of DataTexts.h (a .commands
//       file gives several resources, named by the compiler), .pairs, .words, .commas
//       and .lines word lists packed as WordLists.h says, others are taken byte for byte. A malformed
//       text stops the build with FILE:LINE: what, and nothing is written.
//   restool --form IN.form OUT
//       compiles one form text to its binary description.
//   restool --command-ids OUT.h IN.commands
//       writes the header of command-id constants of a command text.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DataTexts.h"
#include "WordLists.h"
#include "ToolbarArt.h"
#include "foundation/FormText.h"
#include "framework/CursorData.h"

namespace fs = std::filesystem;

namespace {

bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void ReportError(const fs::path& path, const std::string& error) {
  // "line N: what" is written "FILE:N: what", as compilers write it.
  if (error.rfind("line ", 0) == 0)
    std::fprintf(stderr, "%s:%s\n", path.c_str(), error.c_str() + 5);
  else
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
}

std::string Upper(std::string s);

// The resources of one file: one named after the file, or those a command text names.
bool Compile(const fs::path& path, std::vector<qv::restool::TNamedBytes>& out,
             std::string* header = nullptr) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    std::fprintf(stderr, "%s: cannot read\n", path.c_str());
    return false;
  }
  const std::string ext = path.extension().string();
  const std::string text(bytes.begin(), bytes.end());
  std::string error;
  bool ok = true;
  if (ext == ".commands") {
    qv::restool::TCommandTables tables;
    ok = qv::restool::CompileCommandText(text, tables, error);
    if (ok) {
      out = std::move(tables.Resources);
      if (header) *header = std::move(tables.Header);
      return true;
    }
  } else if (ext == ".form") {
    ok = qv::CompileFormText(text, bytes, error);
  } else if (ext == ".cursor") {
    ok = qv::CompileCursorText(text, bytes, error);
  } else if (ext == ".menu") {
    ok = qv::restool::CompileMenuText(text, bytes, error);
  } else if (ext == ".hotkeys") {
    ok = qv::restool::CompileHotKeyText(text, bytes, error);
  } else if (ext == ".idtexts") {
    ok = qv::restool::CompileIdTexts(text, bytes, error);
  } else if (ext == ".pairs") {
    ok = qv::restool::CompileWordList(text, qv::restool::TWordListKind::Pairs, bytes, error);
  } else if (ext == ".words") {
    ok = qv::restool::CompileWordList(text, qv::restool::TWordListKind::Words, bytes, error);
  } else if (ext == ".commas") {
    ok = qv::restool::CompileWordList(text, qv::restool::TWordListKind::Commas, bytes, error);
  } else if (ext == ".lines") {
    ok = qv::restool::CompileWordList(text, qv::restool::TWordListKind::Lines, bytes, error);
  } else if (ext == ".icons" || ext == ".glyphs") {
    // One artwork text gives the picture strip under type PNG and, for the toolbar strip,
    // its image-id table under any other type.
    const bool png = Upper(path.parent_path().filename().string()) == "PNG";
    const qv::restool::TArtKind kind = ext == ".glyphs" ? qv::restool::TArtKind::GlyphStrip
                                       : png            ? qv::restool::TArtKind::ToolbarStrip
                                                        : qv::restool::TArtKind::ToolbarIds;
    ok = qv::restool::CompileToolbarArt(text, kind, bytes, error);
  }
  if (!ok) {
    ReportError(path, error);
    return false;
  }
  out = {{path.stem().string(), std::move(bytes)}};
  return true;
}

bool WriteIfChanged(const fs::path& path, const std::string& content) {
  std::vector<uint8_t> old;
  if (ReadFile(path, old) && std::string(old.begin(), old.end()) == content) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool ValidName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

int Table(const std::string& symbol, const fs::path& outPath, const fs::path& root,
          const std::vector<std::string>& files) {
  std::ostringstream code;
  code << "// Generated by the resource compiler from " << root.filename().string()
       << "/. Do not edit.\n#include \"foundation/Resources.h\"\n\nnamespace qv {\nnamespace {\n";
  std::ostringstream entries;
  std::set<std::string> seen;
  int index = 0;
  for (const std::string& file : files) {
    const fs::path path(file);
    // Lexically: a linked file takes the type of the folder it is listed in.
    const fs::path rel = path.lexically_normal().lexically_relative(root.lexically_normal());
    auto it = rel.begin();
    if (std::distance(rel.begin(), rel.end()) != 2) {
      std::fprintf(stderr, "%s: resources live in <type>/<name>.<ext>\n", file.c_str());
      return 1;
    }
    const std::string type = Upper(it->string());
    std::vector<qv::restool::TNamedBytes> resources;
    if (!Compile(path, resources)) return 1;
    for (const qv::restool::TNamedBytes& resource : resources) {
      const std::string& name = resource.Name;
      if (!ValidName(type) || !ValidName(name)) {
        std::fprintf(stderr, "%s: type and name take letters, digits, '_' and '-'\n", file.c_str());
        return 1;
      }
      if (!seen.insert(type + "/" + Upper(name)).second) {
        std::fprintf(stderr, "%s: a second resource %s of type %s\n", file.c_str(), name.c_str(),
                     type.c_str());
        return 1;
      }
      const std::vector<uint8_t>& bytes = resource.Bytes;
      code << "const uint8_t kData" << index << "[] = {";
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 20 == 0) code << "\n ";
        code << ' ' << static_cast<int>(bytes[i]) << ',';
      }
      code << "0};\n";
      entries << "    {\"" << type << "\", \"" << name << "\", kData" << index << ", "
              << bytes.size() << "u},\n";
      ++index;
    }
  }
  code << "const TResourceEntry kEntries[] = {\n" << entries.str()
       << "    {nullptr, nullptr, nullptr, 0u}};\n}  // namespace\n\n"
       << "extern const TResourceTable " << symbol << ";\nconst TResourceTable " << symbol
       << " = {kEntries, " << index << "};\n\n}  // namespace qv\n";
  if (!WriteIfChanged(outPath, code.str())) {
    std::fprintf(stderr, "%s: cannot write\n", outPath.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 4 && args[0] == "--table")
    return Table(args[1], args[2], args[3], std::vector<std::string>(args.begin() + 4, args.end()));
  if (args.size() == 3 && args[0] == "--form") {
    std::vector<qv::restool::TNamedBytes> resources;
    if (!Compile(args[1], resources)) return 1;
    const std::vector<uint8_t>& bytes = resources[0].Bytes;
    std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
  }
  if (args.size() == 3 && args[0] == "--command-ids") {
    std::vector<qv::restool::TNamedBytes> resources;
    std::string header;
    if (fs::path(args[2]).extension() != ".commands") {
      std::fprintf(stderr, "%s: not a command text\n", args[2].c_str());
      return 1;
    }
    if (!Compile(args[2], resources, &header)) return 1;
    if (!WriteIfChanged(args[1], header)) {
      std::fprintf(stderr, "%s: cannot write\n", args[1].c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: restool --table SYMBOL OUT.cpp ROOT FILE... | --form IN OUT | --command-ids OUT.h IN\n");
  return 2;
}
