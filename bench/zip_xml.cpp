// Zipping and unzipping a 20 MB folder of document-like files, and parsing a 10 MB XML
// part, in MB/s of uncompressed bytes. Baselines in the same run: zlib's own level-9 raw
// deflate and raw inflate of the same bytes in one call each (no files, no records). And
// one element of 100,000 text runs between child elements parsed with text trimming on
// (as the DOCX reader reads bodies), against the same part untrimmed.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/word/XML.h"
#include "formats/word/Zip.h"
#include "foundation/FileUtils.h"

namespace {

// 20u << 20 is 20,971,520 bytes. It is a floor rather than an exact size: files are added until
// the total reaches it.
constexpr size_t kFolderBytes = 20u << 20;
constexpr size_t kXmlBytes = 10u << 20;

// A run of WordprocessingML paragraphs with varied words, attributes and escapes.
std::string DocumentXml(size_t bytes, uint32_t seed) {
  static const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy",
                                      "dog", "caf\xC3\xA9", "na\xC3\xAFve", "&amp;", "&lt;tag&gt;",
                                      "paragraph", "document", "\xE2\x82\xAC", "layout"};
  // The size is checked only before a paragraph starts, so the result is at least the requested
  // size and runs over by up to one paragraph and the closing tags.
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  while (out.size() < bytes) {
    // Unsigned arithmetic wraps at 32 bits, so a given seed yields the same text on every run and
    // figures stay comparable.
    seed = seed * 1103515245u + 12345u;
    out += "<w:p><w:pPr><w:jc w:val=\"both\"/><w:spacing w:after=\"" + std::to_string(seed % 400) +
           "\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">";
    for (int i = 0; i < 12; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The index comes from bit 16 upwards because the low bits of such a generator repeat
      // quickly: the lowest four cycle every 16 steps. The modulus must match the number of words,
      // and the words are already escaped, so they go in as they are.
      out += words[(seed >> 16) % 16];
      out += ' ';
    }
    out += "</w:t></w:r><!-- qvr:caretPosPar=1 --></w:p>";
  }
  return out + "</w:body></w:document>";
}

// 40 files of half a megabyte in two subfolders, made once and removed at exit.
struct TFolder {
  TFolder() {
    char pattern[] = "/tmp/qv-bench-zip-XXXXXX";
    Path = mkdtemp(pattern);
    mkdir((Path + "/in").c_str(), 0700);
    mkdir((Path + "/in/word").c_str(), 0700);
    mkdir((Path + "/in/media").c_str(), 0700);
    // Each file slightly exceeds 524,288 bytes (20,971,520 / 40). The small excess never adds up
    // to a whole file, so the loop ends after 40.
    for (int i = 0; Bytes < kFolderBytes; ++i) {
      const std::string name =
          Path + (i % 2 ? "/in/word/part" : "/in/media/item") + std::to_string(i) + ".xml";
      // The index is the seed, so the files differ in content.
      const std::string bytes = DocumentXml(kFolderBytes / 40, static_cast<uint32_t>(i));
      FILE* out = std::fopen(name.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
      Files.push_back(name);
      Bytes += bytes.size();
    }
  }
  // The benchmarks put their archives and unpacked files under Path too, so they go with it.
  ~TFolder() { qv::DeleteFolderTree(Path); }
  std::string Path;
  std::vector<std::string> Files;
  size_t Bytes = 0;
};

const TFolder& SourceFolder() {
  // Built on the first call, so a run filtered to the XML benchmarks writes no files.
  static const TFolder folder;
  return folder;
}

void ZipFolderBench(benchmark::State& state) {
  const TFolder& f = SourceFolder();
  // The archive lies beside "in", not inside it, so it never becomes part of its own input.
  const std::string archive = f.Path + "/out.zip";
  for (auto _ : state) {
    if (!qv::ZipFolder(f.Path + "/in", archive)) state.SkipWithError("ZipFolder failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.Bytes));
  // Worked out after the loop, outside the timing. An archive of 5 MB from 20 MB would show as 25.
  state.counters["ratio %"] =
      100.0 * static_cast<double>(qv::TUnpackedZip::FromFile(archive).ArchiveSize()) /
      static_cast<double>(f.Bytes);
}

void UnzipFolderBench(benchmark::State& state) {
  const TFolder& f = SourceFolder();
  const std::string archive = f.Path + "/unzip.zip";
  qv::ZipFolder(f.Path + "/in", archive);
  for (auto _ : state) {
    // The archive is opened anew in each iteration, so the figure includes that as well as the
    // extraction.
    qv::TUnpackedZip zip = qv::TUnpackedZip::FromFile(archive, f.Path + "/unpacked/");
    for (int32_t i = 0; i < zip.Count(); ++i)
      if (!zip.ExtractFile(zip.Name(i))) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.Bytes));
  qv::DeleteFolderTree(f.Path + "/unpacked");
}

// Baselines: the same bytes through zlib alone, in memory.
std::string AllBytes() {
  std::string all;
  for (const std::string& file : SourceFolder().Files) {
    FILE* in = std::fopen(file.c_str(), "rb");
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) all.append(buffer, n);
    std::fclose(in);
  }
  return all;
}

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  // Negative window bits select raw deflate, without the zlib header and checksum trailer.
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings just made, so it follows the init call. With room for the
  // worst case, one Z_FINISH call can complete the stream.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts the worst-case buffer down to the bytes produced.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void ZlibDeflateBaseline(benchmark::State& state) {
  const std::string all = AllBytes();
  for (auto _ : state) benchmark::DoNotOptimize(RawDeflate(all).size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}

void ZlibInflateBaseline(benchmark::State& state) {
  const std::string all = AllBytes();
  const std::string packed = RawDeflate(all);
  // Allocated once at the exact unpacked size, so the loop measures no buffer allocation for the
  // output.
  std::string out(all.size(), '\0');
  for (auto _ : state) {
    z_stream z{};
    // Must use the same negative window bits as RawDeflate, or inflate would look for a header.
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}

void ParseXmlBench(benchmark::State& state) {
  const std::string xml = DocumentXml(kXmlBytes, 7);
  for (auto _ : state) {
    qv::TXmlAttrScope attrs;
    qv::TXML* root = qv::ParseXml(xml);
    benchmark::DoNotOptimize(root->Count());
    // The tree is released by hand, before attrs leaves scope, and within the timing: the figure
    // covers parsing and freeing.
    root->FreeTree();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

void SaveXmlBench(benchmark::State& state) {
  const std::string xml = DocumentXml(kXmlBytes, 7);
  qv::TXmlAttrScope attrs;
  // Parsed once before the loop, so only the saving is timed.
  qv::TXML* root = qv::ParseXml(xml);
  size_t written = 0;
  for (auto _ : state) {
    const std::string bytes = root->SaveToBytes("<?xml version=\"1.0\"?>");
    written = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  root->FreeTree();
  // The rate counts the bytes written, not the length of the source text.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(written));
}

// "<w:body>" with 100,000 runs "word " (each ending in a space) between empty elements.
std::string ManyRunsXml() {
  std::string out = "<w:body>";
  // Each pass adds 11 bytes, so the part is 1,100,017 bytes with its outer tags.
  for (int i = 0; i < 100000; ++i) out += "word <w:x/>";
  return out + "</w:body>";
}

void ParseManyRunsBench(benchmark::State& state) {
  const std::string xml = ManyRunsXml();
  // The switch is global to the parser, so it is set before the loop and put back afterwards,
  // keeping it from affecting other parses.
  qv::XmlTrimText = state.range(0) != 0;
  for (auto _ : state) {
    qv::TXmlAttrScope attrs;
    qv::TXML* root = qv::ParseXml(xml);
    benchmark::DoNotOptimize(root->Text.size());
    root->FreeTree();
  }
  qv::XmlTrimText = false;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

}  // namespace

// Rates use wall-clock time, since waiting for the disk would not show up in CPU time.
BENCHMARK(ZipFolderBench)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZlibDeflateBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(UnzipFolderBench)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZlibInflateBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseXmlBench)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveXmlBench)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseManyRunsBench)->ArgName("trim")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
