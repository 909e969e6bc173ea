// Writes the hyphenation module from pattern files and exception-word lists.
//
//   mkhyph OUT.dat WORDS_DIR [hyph_xx_YY.dic ...]
//
// The language of a pattern file comes from its name ("hyph_en_US.dic": en-US). One block
// is written per primary language: the file of the language's default sublanguage, else
// the first file named. Patterns and words are written in the language's 8-bit code page;
// WORDS_DIR/<xx>.txt (UTF-8, one hyphenated word a line, may be missing or empty) gives the
// exception words of primary language xx. The module is written beside OUT and renamed
// over it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/CodePages.h"
#include "proofing/HyphBuild.h"

namespace {

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

struct TSource {
  std::string Path;
  std::string Culture;  // "en-US"
  uint32_t Lcid = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkhyph OUT.dat WORDS_DIR [hyph_xx_YY.dic ...]\n");
    return 2;
  }
  const std::string outPath = argv[1];
  const std::string wordsDir = argv[2];
  std::map<int32_t, TSource> chosen;  // by primary language
  for (int a = 3; a < argc; ++a) {
    TSource src;
    src.Path = argv[a];
    std::string name = std::filesystem::path(src.Path).stem().string();
    if (name.rfind("hyph_", 0) != 0) {
      std::fprintf(stderr, "mkhyph: %s: not a hyph_*.dic file, skipped\n", src.Path.c_str());
      continue;
    }
    name = name.substr(5);
    for (char& c : name)
      if (c == '_') c = '-';
    src.Culture = name;
    src.Lcid = qv::CultureNameToLcid(name);
    if (src.Lcid == 0) {
      std::fprintf(stderr, "mkhyph: %s: unknown language \"%s\", skipped\n", src.Path.c_str(), name.c_str());
      continue;
    }
    const int32_t primary = static_cast<int32_t>(src.Lcid & 0x3FF);
    auto it = chosen.find(primary);
    if (it == chosen.end())
      chosen.emplace(primary, src);
    else if (src.Lcid == (0x400u | static_cast<uint32_t>(primary)) && it->second.Lcid != src.Lcid)
      it->second = src;
  }

  std::vector<qv::THyphLanguageSource> languages;
  for (const auto& [primary, src] : chosen) {
    uint32_t codePage = qv::LocaleAnsiCodePage(src.Lcid);
    if (codePage == 0) {
      std::fprintf(stderr, "mkhyph: %s: the language has no 8-bit code page, skipped\n", src.Path.c_str());
      continue;
    }
    std::string text;
    if (!ReadWholeFile(src.Path, text)) {
      std::fprintf(stderr, "mkhyph: cannot read %s\n", src.Path.c_str());
      return 1;
    }
    qv::THyphLanguageSource lang;
    lang.Language = primary;
    std::string error;
    if (!qv::ReadHyphDicPatterns(text, codePage, lang.Patterns, error)) {
      std::fprintf(stderr, "mkhyph: %s: %s\n", src.Path.c_str(), error.c_str());
      return 1;
    }
    const std::string shortName = src.Culture.substr(0, src.Culture.find('-'));
    std::string words;
    if (ReadWholeFile(wordsDir + "/" + shortName + ".txt", words)) {
      std::istringstream lines(words);
      std::string line;
      while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        const std::u16string wide = qv::Utf8ToWide(line);
        const std::string bytes = qv::WideToAnsiInCodePage(wide, codePage);
        if (qv::AnsiToWideInCodePage(bytes, codePage) != wide) {
          std::fprintf(stderr, "mkhyph: %s.txt: \"%s\" is outside the code page, skipped\n", shortName.c_str(),
                       line.c_str());
          continue;
        }
        lang.HyphenatedWords.push_back(bytes);
      }
    }
    languages.push_back(std::move(lang));
  }

  const std::string module = qv::BuildHyphModule(languages);
  const std::string temp = outPath + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(module.data(), static_cast<std::streamsize>(module.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "mkhyph: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, outPath, ec);
  if (ec) {
    std::fprintf(stderr, "mkhyph: cannot write %s: %s\n", outPath.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
