// Hot paths of the paragraph text stream: normalising and locating positions in a paragraph
// of 10,000 tags, and typing characters one at a time, each beside a baseline measured in
// the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "document/model/Document.h"

namespace {

using namespace qv;

constexpr int32_t kTags = 10000;

void AppendRun(TPar& p, const char* s) {
  const int32_t n = static_cast<int32_t>(std::strlen(s));
  p.Text.AppendBuffer(s, n);
  p.Codes.AppendBuffer(s, n);
}

int32_t CountTags(const TMemory& text) {
  int32_t tags = 0;
  for (int32_t off = 0; off < text.Count();) {
    if (text.Data()[off] == 0) {
      ++tags;
      off += kTagSize;
    } else {
      off += TextRunLength(text.Data() + off, text.Count() - off);
    }
  }
  return tags;
}

// Words with a bold or italic switch around every other one: 10,000 attribute tags, none of
// them redundant, and the paragraph mark.
void BuildTaggedPar(TPar& p) {
  p.Text.Clear();
  p.Codes.Clear();
  for (int32_t i = 0; i < kTags / 2; ++i) {
    const int32_t attr = i % 2 ? caItalic : caBold;
    AppendRun(p, "some ");
    AppendTag(p.Text, static_cast<uint8_t>(attr), 1);
    AppendRun(p, "word");
    AppendTag(p.Text, static_cast<uint8_t>(attr), 0);
  }
  AppendTag(p.Text, tcSpecial, pcParMark);
  p.Codes.AppendByte(pcParMark);
  p.Flags = 0;
}

// Normalising a clean stream: every pass walks the whole stream and removes nothing.
void BM_NormalizeClean10kTags(benchmark::State& state) {
  TPar* p = GetPar(nullptr);
  BuildTaggedPar(*p);
  for (auto _ : state) {
    p->Flags = 0;
    p->Normalize();
    benchmark::DoNotOptimize(p->Text.Data());
  }
  state.SetBytesProcessed(state.iterations() * p->Text.Count());
  PutPar(p);
}
BENCHMARK(BM_NormalizeClean10kTags);

// 5,000 redundant tags added to the 10,000 (before every fourth tag a size switched there
// and back without text between): normalising removes those 5,000. Each iteration first restores
// the stream; the baseline below measures that restore alone.
void BuildRedundantPar(TPar& p) {
  BuildTaggedPar(p);
  TMemory t;
  const uint8_t* d = p.Text.Data();
  const int32_t n = p.Text.Count();
  int32_t count = 0;
  for (int32_t off = 0; off < n;) {
    if (d[off] != 0) {
      const int32_t run = TextRunLength(d + off, n - off);
      t.AppendBuffer(d + off, run);
      off += run;
      continue;
    }
    if (count++ % 4 == 0) {
      uint8_t tag[kTagSize];
      WriteTag(tag, caSize, 30);
      t.AppendBuffer(tag, kTagSize);
      WriteTag(tag, caSize, 24);
      t.AppendBuffer(tag, kTagSize);
    }
    t.AppendBuffer(d + off, kTagSize);
    off += kTagSize;
  }
  p.Text.Assign(t);
}

void BM_NormalizeRemoving5kOf15kTags(benchmark::State& state) {
  TPar* p = GetPar(nullptr);
  BuildRedundantPar(*p);
  TMemory source;
  source.Assign(p->Text);
  for (auto _ : state) {
    p->Text.SetContent(source.Data(), source.Count());
    p->Flags = 0;
    p->Normalize();
    benchmark::DoNotOptimize(p->Text.Data());
  }
  state.counters["tags_before"] = CountTags(source);
  state.counters["tags_after"] = CountTags(p->Text);
  PutPar(p);
}
BENCHMARK(BM_NormalizeRemoving5kOf15kTags);

void BM_RestoreStream_Baseline(benchmark::State& state) {
  TPar* p = GetPar(nullptr);
  BuildRedundantPar(*p);
  TMemory source;
  source.Assign(p->Text);
  for (auto _ : state) {
    p->Text.SetContent(source.Data(), source.Count());
    benchmark::DoNotOptimize(p->Text.Data());
  }
  PutPar(p);
}
BENCHMARK(BM_RestoreStream_Baseline);

// The byte offset of the last position: a walk over the whole stream.
void BM_StreamOffsetLast10kTags(benchmark::State& state) {
  TPar* p = GetPar(nullptr);
  BuildTaggedPar(*p);
  p->Normalize();
  const int32_t last = p->Length() - 1;
  for (auto _ : state) benchmark::DoNotOptimize(p->StreamOffset(last));
  state.SetBytesProcessed(state.iterations() * p->Text.Count());
  PutPar(p);
}
BENCHMARK(BM_StreamOffsetLast10kTags);

// Baseline: one search for every zero byte of the same stream.
void BM_ScanZeroBytes_Baseline(benchmark::State& state) {
  TPar* p = GetPar(nullptr);
  BuildTaggedPar(*p);
  for (auto _ : state) {
    const uint8_t* d = p->Text.Data();
    const int32_t n = p->Text.Count();
    int32_t zeros = 0;
    for (int32_t off = 0; off < n;) {
      const void* z = std::memchr(d + off, 0, static_cast<size_t>(n - off));
      if (!z) break;
      ++zeros;
      off = static_cast<int32_t>(static_cast<const uint8_t*>(z) - d) + kTagSize;
    }
    benchmark::DoNotOptimize(zeros);
  }
  state.SetBytesProcessed(state.iterations() * p->Text.Count());
  PutPar(p);
}
BENCHMARK(BM_ScanZeroBytes_Baseline);

// Typing: each character goes in before the paragraph mark of a paragraph that starts with
// a size tag, through StreamOffset, both buffers, the invalidation and the lazy normalising
// that showing the paragraph does. Items are characters.
constexpr int32_t kTyped = 1000;

void BM_TypeCharacters(benchmark::State& state) {
  TPar* p = GetPar(nullptr);
  for (auto _ : state) {
    p->Text.Clear();
    p->Codes.Clear();
    AppendTag(p->Text, caSize, 20);
    AppendTag(p->Text, tcSpecial, pcParMark);
    p->Codes.AppendByte(pcParMark);
    p->Flags = 0;
    for (int32_t i = 0; i < kTyped; ++i) {
      const uint8_t c = static_cast<uint8_t>('a' + i % 26);
      const int32_t pos = p->Length() - 1;
      p->Text.InsertBytes(&c, p->StreamOffset(pos), 1);
      p->Codes.InsertBytes(&c, pos, 1);
      p->RebuildLines(false, 0);
      p->Normalize();
    }
    benchmark::DoNotOptimize(p->Text.Data());
  }
  state.SetItemsProcessed(state.iterations() * kTyped);
  PutPar(p);
}
BENCHMARK(BM_TypeCharacters);

void BM_TypeCharactersString_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = "\x01\x02";
    for (int32_t i = 0; i < kTyped; ++i)
      text.insert(text.size() - 1, 1, static_cast<char>('a' + i % 26));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * kTyped);
}
BENCHMARK(BM_TypeCharactersString_Baseline);

}  // namespace
