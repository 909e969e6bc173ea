// The PDF writer and its page canvas (see PdfWriter.h for the file's shape).
#include "platform/print/PdfWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/print/PdfFontFile.h"

namespace qv::print::detail {

namespace {

constexpr double kPdfPi = 3.14159265358979323846;

void PdfAppendUnsigned(std::string& out, uint64_t v) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) out += buf[--n];
}

// Writes v in decimal at out (at most 20 characters); its length.
size_t PdfPutInteger(char* out, int64_t v) {
  char buf[24];
  size_t n = 0;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  size_t at = 0;
  if (v < 0) out[at++] = '-';
  while (n) out[at++] = buf[--n];
  return at;
}

// The most one glyph of a TJ string takes: an adjustment ")-N(" of at most 20 digits and
// sign, and two code bytes escaped.
constexpr size_t kPdfMostPerGlyph = 32;

// One byte of a literal string at out, escaped where the syntax needs it; past its end.
char* PdfPutStringByte(char* out, uint32_t byte) {
  if (byte == '(' || byte == ')' || byte == '\\') {
    *out++ = '\\';
  } else if (byte == '\r') {
    *out++ = '\\';
    *out++ = 'r';
    return out;
  }
  *out++ = static_cast<char>(byte);
  return out;
}

void PdfAppendHex4(std::string& out, uint32_t v) {
  static const char kHex[] = "0123456789ABCDEF";
  out += kHex[(v >> 12) & 0xF];
  out += kHex[(v >> 8) & 0xF];
  out += kHex[(v >> 4) & 0xF];
  out += kHex[v & 0xF];
}

// A code point as UTF-16BE hex digits (a surrogate pair above the basic plane).
void PdfAppendUtf16Hex(std::string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    PdfAppendHex4(out, 0xD800 + ((cp - 0x10000) >> 10));
    PdfAppendHex4(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    PdfAppendHex4(out, cp);
  }
}

// Text for a PDF string: a literal (escaped) when it is printable ASCII, else UTF-16BE hex
// with its byte-order mark (the bytes read as UTF-8, a stray byte as Latin-1).
void PdfAppendTextString(std::string& out, const std::string& text) {
  bool ascii = true;
  for (unsigned char c : text)
    if (c < 32 || c > 126) ascii = false;
  if (ascii) {
    out += '(';
    for (char c : text) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    out += ')';
    return;
  }
  out += "<FEFF";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    size_t len = 1;
    if (c >= 0xC0 && c < 0xF8) {
      len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (i + len > text.size()) {
        len = 1;
      } else {
        cp = c & (0x3F >> (len - 1));
        for (size_t k = 1; k < len; ++k) {
          const unsigned char d = static_cast<unsigned char>(text[i + k]);
          if ((d & 0xC0) != 0x80) {
            len = 1;
            cp = c;
            break;
          }
          cp = (cp << 6) | (d & 0x3F);
        }
      }
    }
    i += len;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
    PdfAppendUtf16Hex(out, cp);
  }
  out += '>';
}

uint64_t PdfHashPixels(const TCanvasImage& image) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t(image.Width) << 32) ^ uint64_t(image.Height);
  for (uint32_t p : image.Pixels) {
    h ^= p;
    h *= 0x100000001B3ull;
    h ^= h >> 29;
  }
  return h;
}

// A glyph's width in thousandths of the em, as /W gives it and the text positions assume.
double PdfGlyphWidth(const TPdfFontInfo& info, uint32_t glyph) {
  return std::round(info.AdvanceOf(glyph) * 1000.0 / info.UnitsPerEm);
}

bool PdfIsConformal(const TCanvasMatrix& m, double& scale) {
  const double det = m.xx * m.yy - m.yx * m.xy;
  scale = std::sqrt(std::fabs(det));
  const double tol = 1e-9 * (std::fabs(m.xx) + std::fabs(m.yx) + std::fabs(m.xy) + std::fabs(m.yy));
  return scale > 0 && ((std::fabs(m.xx - m.yy) <= tol && std::fabs(m.yx + m.xy) <= tol) ||
                       (std::fabs(m.xx + m.yy) <= tol && std::fabs(m.yx - m.xy) <= tol));
}

bool PdfInvert(const TCanvasMatrix& m, TCanvasMatrix& inv) {
  const double det = m.xx * m.yy - m.yx * m.xy;
  if (det == 0 || !std::isfinite(det)) return false;
  inv.xx = m.yy / det;
  inv.yx = -m.yx / det;
  inv.xy = -m.xy / det;
  inv.yy = m.xx / det;
  inv.x0 = -(inv.xx * m.x0 + inv.xy * m.y0);
  inv.y0 = -(inv.yx * m.x0 + inv.yy * m.y0);
  return true;
}

// v as AppendPdfNumber writes it with that many decimals.
double PdfRounded(double v, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (!(std::fabs(v) < 1e9)) return v == v ? std::clamp(v, -1e9, 1e9) : 0;
  const double scaled = v * kScale[decimals];
  return static_cast<double>(static_cast<int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5)) /
         kScale[decimals];
}

void PdfAppendMatrix(std::string& out, const TCanvasMatrix& m) {
  AppendPdfNumber(out, m.xx, 6);
  out += ' ';
  AppendPdfNumber(out, m.yx, 6);
  out += ' ';
  AppendPdfNumber(out, m.xy, 6);
  out += ' ';
  AppendPdfNumber(out, m.yy, 6);
  out += ' ';
  AppendPdfNumber(out, m.x0, 3);
  out += ' ';
  AppendPdfNumber(out, m.y0, 3);
}

}  // namespace

// The writer's records (outside the file's anonymous namespace: the writer's and canvas's
// members hold them).

// One element of the current path, in the page's content units.
struct TPdfPathOp {
  char Op;  // 'm' 'l' 'c' 'h' 'r' (a rectangle x y w h)
  double V[6];
};

// The state Save keeps and Restore puts back.
struct TPdfCanvasState {
  TCanvasMatrix M;  // user space to device points
  TCanvasMatrix E;  // user space to content units (M then the page's scale)
  double Color[3] = {0, 0, 0};
  bool EvenOdd = false;
  double LineWidth = 2;
  std::vector<double> Dash;
  double DashOffset = 0;
  bool WroteQ = false;   // this level wrote q (for a clip)
  std::string ClipText;  // the clips written inside that q
};

// What the content stream has set (negative: not known).
struct TPdfEmitted {
  double Fill[3] = {-1, -1, -1};
  double Stroke[3] = {-1, -1, -1};
  double LineWidth = -1;
  std::string Dash = "[] 0 d";
  int64_t Font = -1;  // the font size set by Tf
};

// A face of the job: its subset and ToUnicode map are written once, at the end. Faces of at
// most 32768 glyphs use the job's short-code CMap: glyphs 0-127 as one byte, the others as
// two (0x8000 + glyph id); larger faces use Identity-H (two bytes each).
struct TPdfFont {
  TPrintFace* Face = nullptr;
  TPdfFontInfo Info;
  bool ShortCodes = false;
  std::string Error;  // why the face cannot be embedded (empty: it can)
  std::vector<double> Widths;  // by glyph, as PdfGlyphWidth gives them
  std::vector<uint8_t> Used;
  std::vector<char32_t> Text;  // by glyph: the character it first stood for
  std::vector<uint32_t> UsedList;
  std::vector<uint32_t> Sizes;  // its sizes, indices into the job's
};

// A face at one em size: a Type0 font of its own whose /W gives each glyph the advance the
// text first showed it with at that size (the drawing layer's advances are whole units, so
// most glyphs then need no adjustment in TJ), or its own width when that was far off.
struct TPdfFontSize {
  uint32_t Font = 0;
  uint32_t Object = 0;  // the Type0 font (written at the end)
  std::string Resource;
  std::vector<double> Widths;  // by glyph, thousandths of the em; NaN until first shown
  std::vector<uint32_t> Used;
};

struct TPdfImageKey {
  uint64_t Hash;
  int32_t Width, Height;
  bool Alpha, Smooth;
  bool operator<(const TPdfImageKey& o) const {
    return std::tie(Hash, Width, Height, Alpha, Smooth) <
           std::tie(o.Hash, o.Width, o.Height, o.Alpha, o.Smooth);
  }
};

void AppendPdfNumber(std::string& out, double v, int decimals) {
  static constexpr int64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  decimals = std::clamp(decimals, 0, 6);
  if (!(v == v)) v = 0;
  v = std::clamp(v, -1e9, 1e9);
  const double scaled = v * static_cast<double>(kScale[decimals]);
  const int64_t r = static_cast<int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  if (r == 0) {
    out += '0';
    return;
  }
  uint64_t u = r < 0 ? static_cast<uint64_t>(-r) : static_cast<uint64_t>(r);
  if (r < 0) out += '-';
  const uint64_t scale = static_cast<uint64_t>(kScale[decimals]);
  PdfAppendUnsigned(out, u / scale);
  uint64_t frac = u % scale;
  int digits = decimals;
  while (digits > 0 && frac % 10 == 0) {
    frac /= 10;
    --digits;
  }
  if (digits == 0) return;
  out += '.';
  char buf[8];
  for (int i = digits - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  out.append(buf, static_cast<size_t>(digits));
}

TCanvasMatrix MultiplyCanvas(const TCanvasMatrix& a, const TCanvasMatrix& b) {
  TCanvasMatrix r;
  r.xx = a.xx * b.xx + a.yx * b.xy;
  r.yx = a.xx * b.yx + a.yx * b.yy;
  r.xy = a.xy * b.xx + a.yy * b.xy;
  r.yy = a.xy * b.yx + a.yy * b.yy;
  r.x0 = a.x0 * b.xx + a.y0 * b.xy + b.x0;
  r.y0 = a.x0 * b.yx + a.y0 * b.yy + b.y0;
  return r;
}

class TPdfCanvas;

// Compresses n bytes into out with the stream (made at the level on first use); false when
// zlib fails.
bool PdfDeflate(z_stream& zip, bool& ready, int level, const void* data, size_t n, std::string& out) {
  if (!ready) {
    if (deflateInit(&zip, level) != Z_OK) return false;
    ready = true;
  } else if (deflateReset(&zip) != Z_OK) {
    return false;
  }
  out.resize(deflateBound(&zip, static_cast<uLong>(n)));
  zip.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  zip.avail_in = static_cast<uInt>(n);
  zip.next_out = reinterpret_cast<Bytef*>(out.data());
  zip.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zip, Z_FINISH) != Z_STREAM_END) return false;
  out.resize(out.size() - zip.avail_out);
  return true;
}

// Packs one stream at a time on a thread of its own, started with the first job: a page's
// content stream is compressed while the next page is played, which takes the compression
// (a seventh of printing a long document) off the printing thread's time.
class TStreamPacker {
 public:
  TStreamPacker() = default;
  TStreamPacker(const TStreamPacker&) = delete;
  TStreamPacker& operator=(const TStreamPacker&) = delete;
  ~TStreamPacker() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
      }
      wake_.notify_one();
      thread_.join();
    }
    if (zipReady_) deflateEnd(&zip_);
  }

  bool Busy() const { return busy_; }

  // Hands the bytes over (input is left with the buffer of the job before, for reuse); there
  // is no job in hand. false when the thread cannot be started: nothing was handed over.
  bool Start(std::string& input, int level) {
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      input_.swap(input);
      level_ = level;
      job_ = true;
      finished_ = false;
    }
    busy_ = true;
    wake_.notify_one();
    return true;
  }

  // Waits for the job in hand: true with its packed bytes swapped into packed; false when
  // zlib failed.
  bool Take(std::string& packed) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
    busy_ = false;
    finished_ = false;
    packed.swap(output_);
    return ok_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return job_ || stop_; });
      if (stop_) return;
      const int level = level_;
      lock.unlock();
      // The job's buffers are this thread's until it is finished.
      if (zipReady_ && zipLevel_ != level) {
        deflateEnd(&zip_);
        zipReady_ = false;
      }
      zipLevel_ = level;
      const bool ok = PdfDeflate(zip_, zipReady_, level, input_.data(), input_.size(), output_);
      lock.lock();
      ok_ = ok;
      job_ = false;
      finished_ = true;
      done_.notify_one();
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::string input_, output_;
  int level_ = 1;
  bool job_ = false, finished_ = false, ok_ = false, stop_ = false;
  bool busy_ = false;  // the writer's own view: a job was started and not taken
  z_stream zip_{};
  bool zipReady_ = false;
  int zipLevel_ = 0;
};

struct TPdfWriter::Impl {
  std::FILE* File = nullptr;
  uint64_t Offset = 0;
  bool Failed = false;
  int Level = 1;  // level 1: some 3x faster than 6 on content streams, files about a quarter larger
  std::string Title;
  std::vector<uint64_t> Offsets{0};  // by object number; 0 for object 0
  std::vector<uint32_t> Pages;       // page objects
  uint32_t PagesObject = 0;
  // The open page.
  std::unique_ptr<TPdfCanvas> Canvas;
  double PageWidth = 0, PageHeight = 0;
  int Dpi = 72;
  std::string Content;
  std::vector<uint32_t> PageFonts;   // indices into Sizes
  std::vector<uint32_t> PageImages;  // objects
  // The job's resources.
  std::vector<std::unique_ptr<TPdfFont>> Fonts;
  std::unordered_map<const TPrintFace*, uint32_t> FontByFace;
  std::vector<std::unique_ptr<TPdfFontSize>> Sizes;
  std::map<std::pair<uint32_t, double>, uint32_t> SizeByEm;
  std::map<TPdfImageKey, uint32_t> Images;
  std::map<uint32_t, uint32_t> ImageNames;  // object -> resource number
  // Compression.
  z_stream Zip{};
  bool ZipReady = false;
  std::string Packed;
  std::string Scratch;
  // The page that ended last: its content stream is being packed on the packer's thread; its
  // objects are written when the next page ends or the file is finished (the page's own
  // pictures were written while it was played, so the objects' order in the file differs
  // from their numbers' where pictures are; the cross-reference table holds each offset).
  TStreamPacker Packer;
  uint32_t PendingContents = 0, PendingPage = 0;
  std::string PendingDict;
  void WritePendingPage();

  ~Impl() {
    if (ZipReady) deflateEnd(&Zip);
    if (File) std::fclose(File);
  }

  void Write(const char* p, size_t n) {
    if (!File || Failed) return;
    if (n && std::fwrite(p, 1, n, File) != n) Failed = true;
    Offset += n;
  }
  void Write(const std::string& s) { Write(s.data(), s.size()); }

  uint32_t Reserve() {
    Offsets.push_back(0);
    return static_cast<uint32_t>(Offsets.size() - 1);
  }
  void BeginObject(uint32_t n) {
    Offsets[n] = Offset;
    Scratch.clear();
    PdfAppendUnsigned(Scratch, n);
    Scratch += " 0 obj\n";
    Write(Scratch);
  }
  void EndObject() { Write("\nendobj\n", 8); }

  // Compresses n bytes into Packed.
  bool Deflate(const void* data, size_t n) { return PdfDeflate(Zip, ZipReady, Level, data, n, Packed); }

  // A Flate stream object; extra: more entries of its dictionary.
  void WriteStream(uint32_t n, const void* data, size_t size, const std::string& extra) {
    if (!Deflate(data, size)) {
      Failed = true;
      return;
    }
    WritePackedStream(n, extra);
  }

  // The stream object of the bytes in Packed.
  void WritePackedStream(uint32_t n, const std::string& extra) {
    BeginObject(n);
    std::string& d = Scratch;
    d = "<< /Length ";
    PdfAppendUnsigned(d, Packed.size());
    d += " /Filter /FlateDecode";
    d += extra;
    d += " >>\nstream\n";
    Write(d);
    Write(Packed);
    Write("\nendstream", 10);
    EndObject();
  }

  uint32_t ShortCMap = 0;  // the short-code CMap's object, once written
  // The face and em size the page showed last, and their font and size (LastFace null: none).
  const TPrintFace* LastFace = nullptr;
  double LastEm = 0;
  uint32_t LastFont = 0, LastSize = 0;

  uint32_t FontFor(TPrintFace& face);
  void WriteShortCMap();
  uint32_t SizeFor(uint32_t font, double em);
  uint32_t ImageFor(const TCanvasImage& image, bool smooth);
  std::string WriteFont(TPdfFont& font, uint32_t index);
};

class TPdfCanvas final : public IPageCanvas {
 public:
  TPdfCanvas(TPdfWriter::Impl& w, double unitsPerPoint) : w_(w), k_(unitsPerPoint) {
    s_.E = ScaledE(s_.M);
  }

  void Finish() {
    while (!stack_.empty()) Restore();
    std::string& c = Out();
    if (s_.WroteQ) {
      c += "Q\n";
      s_.WroteQ = false;
    }
  }

  void Save() override {
    stack_.push_back(s_);
    s_.WroteQ = false;
  }
  // A level that wrote q leaves its Q pending: when the next level clips to the same path
  // before anything else is written, it takes the open q over (the drawing layer clips
  // every record to the same rectangles), else the Q is written first.
  void Restore() override {
    if (stack_.empty()) return;
    if (s_.WroteQ) {
      if (pendingQ_) Out();
      pendingQ_ = true;
      pendingClip_ = std::move(s_.ClipText);
      pendingInner_ = emitted_;
      pendingOuter_ = emittedStack_.back();
      emittedStack_.pop_back();
      emitted_ = pendingOuter_;
    }
    s_ = std::move(stack_.back());
    stack_.pop_back();
  }

  TCanvasMatrix GetMatrix() const override { return s_.M; }
  void SetMatrix(const TCanvasMatrix& m) override {
    s_.M = m;
    s_.E = ScaledE(m);
  }
  void Translate(double x, double y) override { SetMatrix(MultiplyCanvas({1, 0, 0, 1, x, y}, s_.M)); }
  void Scale(double sx, double sy) override { SetMatrix(MultiplyCanvas({sx, 0, 0, sy, 0, 0}, s_.M)); }
  void Rotate(double a) override {
    const double c = std::cos(a), s = std::sin(a);
    SetMatrix(MultiplyCanvas({c, s, -s, c, 0, 0}, s_.M));
  }
  void DeviceToUserDistance(double& dx, double& dy) const override {
    TCanvasMatrix inv;
    if (!PdfInvert(s_.M, inv)) return;
    const double x = dx, y = dy;
    dx = inv.xx * x + inv.xy * y;
    dy = inv.yx * x + inv.yy * y;
  }

  void NewPath() override {
    path_.clear();
    hasCurrent_ = false;
  }
  void NewSubPath() override { hasCurrent_ = false; }
  void MoveTo(double x, double y) override {
    double ex, ey;
    Map(x, y, ex, ey);
    AddMove(ex, ey);
  }
  void LineTo(double x, double y) override {
    double ex, ey;
    Map(x, y, ex, ey);
    AddLine(ex, ey);
  }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    TPdfPathOp op{'c', {}};
    Map(x1, y1, op.V[0], op.V[1]);
    Map(x2, y2, op.V[2], op.V[3]);
    Map(x3, y3, op.V[4], op.V[5]);
    if (!hasCurrent_) AddMove(op.V[0], op.V[1]);
    path_.push_back(op);
    curX_ = op.V[4];
    curY_ = op.V[5];
  }
  void ArcNegative(double xc, double yc, double r, double a1, double a2) override {
    if (a2 > a1) {
      a2 = std::fmod(a2 - a1, 2 * kPdfPi);
      if (a2 > 0) a2 -= 2 * kPdfPi;
      a2 += a1;
    }
    double ex, ey;
    Map(xc + r * std::cos(a1), yc + r * std::sin(a1), ex, ey);
    if (hasCurrent_) AddLine(ex, ey);
    else AddMove(ex, ey);
    const double sweep = a1 - a2;
    if (!(sweep > 0) || !(r > 0)) return;
    const int segments = std::max(1, static_cast<int>(std::ceil(sweep / (kPdfPi / 2) - 1e-9)));
    const double step = -sweep / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double t0 = a1;
    for (int i = 0; i < segments; ++i) {
      const double t1 = i + 1 == segments ? a2 : t0 + step;
      const double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
      CurveTo(xc + r * (c0 - k * s0), yc + r * (s0 + k * c0), xc + r * (c1 + k * s1),
              yc + r * (s1 - k * c1), xc + r * c1, yc + r * s1);
      t0 = t1;
    }
  }
  void ClosePath() override {
    if (!hasCurrent_) return;
    path_.push_back({'h', {}});
    curX_ = startX_;
    curY_ = startY_;
  }
  void Rectangle(double x, double y, double width, double height) override {
    const TCanvasMatrix& e = s_.E;
    if (e.yx == 0 && e.xy == 0) {
      TPdfPathOp op{'r', {}};
      op.V[0] = e.xx * x + e.x0;
      op.V[1] = e.yy * y + e.y0;
      op.V[2] = e.xx * width;
      op.V[3] = e.yy * height;
      path_.push_back(op);
      hasCurrent_ = true;
      curX_ = startX_ = op.V[0];
      curY_ = startY_ = op.V[1];
      return;
    }
    MoveTo(x, y);
    LineTo(x + width, y);
    LineTo(x + width, y + height);
    LineTo(x, y + height);
    ClosePath();
  }

  void SetSourceRgb(double r, double g, double b) override {
    s_.Color[0] = std::clamp(r, 0.0, 1.0);
    s_.Color[1] = std::clamp(g, 0.0, 1.0);
    s_.Color[2] = std::clamp(b, 0.0, 1.0);
  }
  void SetFillRule(bool evenOdd) override { s_.EvenOdd = evenOdd; }
  void SetLineWidth(double width) override { s_.LineWidth = width; }
  void SetDash(const double* dashes, int count, double offset) override {
    s_.Dash.assign(dashes, dashes + std::max(count, 0));
    s_.DashOffset = offset;
  }

  void Fill() override {
    FillPreserve();
    NewPath();
  }
  void FillPreserve() override {
    if (path_.empty()) return;
    std::string& c = Out();
    SetColor(c, emitted_.Fill, " rg\n");
    WritePath(nullptr, c);
    c += s_.EvenOdd ? "f*\n" : "f\n";
  }
  void Stroke() override {
    StrokePreserve();
    NewPath();
  }
  void StrokePreserve() override {
    if (path_.empty()) return;
    SetColor(Out(), emitted_.Stroke, " RG\n");
    double scale = 1;
    TCanvasMatrix inv;
    if (PdfIsConformal(s_.E, scale)) {
      SetStrokeStyle(scale);
      std::string& c = Out();
      WritePath(nullptr, c);
      c += "S\n";
    } else if (PdfInvert(s_.E, inv)) {
      // Stroked in user space so that the pen follows the transform.
      std::string& c = Out();
      c += "q\n";
      PdfAppendMatrix(c, s_.E);
      c += " cm\n";
      const TPdfEmitted kept = emitted_;
      emitted_.LineWidth = -1;
      SetStrokeStyle(1);
      WritePath(&inv, c);
      c += "S\nQ\n";
      emitted_ = kept;
    }
  }
  void Clip() override {
    // The drawing layer clips every record to the same rectangles: a clip of the path the last
    // one had keeps its text.
    std::string& clip = clipText_;
    if (path_.empty() || s_.EvenOdd != clipEvenOdd_ || !SamePath(path_, clipPath_)) {
      clip.clear();
      if (path_.empty()) {
        clip = "0 0 0 0 re W n\n";  // an empty path clips everything
      } else {
        WritePath(nullptr, clip);
        clip += s_.EvenOdd ? "W* n\n" : "W n\n";
      }
      clipPath_ = path_;
      clipEvenOdd_ = s_.EvenOdd;
    }
    NewPath();
    if (!s_.WroteQ && pendingQ_ && clip == pendingClip_) {
      pendingQ_ = false;
      emittedStack_.push_back(pendingOuter_);
      emitted_ = pendingInner_;
      s_.WroteQ = true;
      s_.ClipText = clip;
      return;
    }
    std::string& c = Out();
    if (!s_.WroteQ) {
      c += "q\n";
      emittedStack_.push_back(emitted_);
      s_.WroteQ = true;
    }
    c += clip;
    s_.ClipText += clip;
  }

  void PaintImage(const TCanvasImage& image, bool smooth) override {
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height)
      return;
    const uint32_t object = w_.ImageFor(image, smooth);
    if (!object) return;
    const TCanvasMatrix m = MultiplyCanvas(
        {double(image.Width), 0, 0, -double(image.Height), 0, double(image.Height)}, s_.E);
    std::string& c = Out();
    c += "q\n";
    PdfAppendMatrix(c, m);
    c += " cm\n/I";
    PdfAppendUnsigned(c, w_.ImageNames[object]);
    c += " Do\nQ\n";
  }

  void ShowGlyphs(TPrintFace& face, double em, const TCanvasGlyph* glyphs, size_t count) override {
    if (!count || !(em > 0)) return;
    // Runs in a row mostly share their face and size: the last pair's font and size are
    // kept for the page (the size is on the page's resources once looked up there).
    uint32_t index, sizeIndex;
    if (w_.LastFace == &face && w_.LastEm == em) {
      index = w_.LastFont;
      sizeIndex = w_.LastSize;
    } else {
      index = w_.FontFor(face);
      if (!w_.Fonts[index]->Error.empty()) return;
      sizeIndex = w_.SizeFor(index, em);
      w_.LastFace = &face;
      w_.LastEm = em;
      w_.LastFont = index;
      w_.LastSize = sizeIndex;
    }
    TPdfFont& font = *w_.Fonts[index];
    TPdfFontSize& size = *w_.Sizes[sizeIndex];
    std::string& c = OutText();
    SetColor(c, emitted_.Fill, " rg\n");
    if (emitted_.Font != sizeIndex) {
      emitted_.Font = sizeIndex;
      c += '/';
      c += size.Resource;
      c += ' ';
      AppendPdfNumber(c, em, 3);
      c += " Tf\n";
    }
    size_t i = 0;
    while (i < count) {
      // One text matrix for the glyphs on one baseline: a move from the last one when only
      // its place differs.
      const double x0 = glyphs[i].X, y0 = glyphs[i].Y;
      TCanvasMatrix tm = MultiplyCanvas({1, 0, 0, -1, x0, y0}, s_.E);
      for (double* v : {&tm.xx, &tm.yx, &tm.xy, &tm.yy}) *v = PdfRounded(*v, 6);
      const double det = tlm_.xx * tlm_.yy - tlm_.yx * tlm_.xy;
      if (haveTlm_ && tm.xx == tlm_.xx && tm.yx == tlm_.yx && tm.xy == tlm_.xy && tm.yy == tlm_.yy &&
          det != 0) {
        const double ex = tm.x0 - tlm_.x0, ey = tm.y0 - tlm_.y0;
        const double dx = PdfRounded((tlm_.yy * ex - tlm_.xy * ey) / det, 3);
        const double dy = PdfRounded((tlm_.xx * ey - tlm_.yx * ex) / det, 3);
        AppendPdfNumber(c, dx, 3);
        c += ' ';
        AppendPdfNumber(c, dy, 3);
        c += " Td\n[(";
        tlm_.x0 += tlm_.xx * dx + tlm_.xy * dy;
        tlm_.y0 += tlm_.yx * dx + tlm_.yy * dy;
      } else {
        tm.x0 = PdfRounded(tm.x0, 3);
        tm.y0 = PdfRounded(tm.y0, 3);
        PdfAppendMatrix(c, tm);
        c += " Tm\n[(";
        tlm_ = tm;
        haveTlm_ = true;
      }
      // Each glyph id as two bytes of a literal string; between glyphs the adjustment (in
      // thousandths of the em) that moves the next one from where its predecessor's width
      // puts it to its recorded place. pen tracks where the written numbers put it, so
      // rounding never accumulates.
      const double toText = 1000.0 / em, fromText = em / 1000.0;
      double pen = 0;  // text space units from x0
      double lastWidth = 0;
      bool first = true;
      // The run is written straight into the content: room for the most a glyph can take
      // (an adjustment of at most 20 digits and its parentheses, two escaped bytes), the
      // string cut back to what was written once the run ends.
      size_t end = i;
      while (end < count && glyphs[end].Y == y0) ++end;
      const size_t at = c.size();
      c.resize(at + (end - i) * kPdfMostPerGlyph);
      char* const base = c.data() + at;
      char* out = base;
      for (; i < end; ++i) {
        const TCanvasGlyph& g = glyphs[i];
        const uint32_t id = g.Id < font.Info.GlyphCount ? g.Id : 0;
        if (!first) {
          const double raw = lastWidth - (g.X - x0 - pen) * toText;
          const int64_t adjust =
              std::fabs(raw) < 1e9 ? static_cast<int64_t>(raw < 0 ? raw - 0.5 : raw + 0.5) : 0;
          if (adjust) {
            *out++ = ')';
            out += PdfPutInteger(out, adjust);
            *out++ = '(';
          }
          pen += (lastWidth - static_cast<double>(adjust)) * fromText;
        }
        first = false;
        if (font.ShortCodes && id < 0x80) {
          out = PdfPutStringByte(out, id);
        } else {
          const uint32_t code = font.ShortCodes ? id | 0x8000 : id;
          out = PdfPutStringByte(out, code >> 8);
          out = PdfPutStringByte(out, code & 0xFF);
        }
        double& width = size.Widths[id];
        if (std::isnan(width)) {
          width = font.Widths[id];
          if (i + 1 < end) {
            // Taken when within one user unit of the face's own width (rounding, not
            // kerning or a stretched space).
            const double seen = (glyphs[i + 1].X - g.X) * toText;
            if (std::fabs(seen - width) <= toText) width = std::round(seen * 1000) / 1000;
          }
          size.Used.push_back(id);
        }
        lastWidth = width;
        if (!font.Used[id]) {
          font.Used[id] = 1;
          font.Text[id] = g.Char;
          font.UsedList.push_back(id);
        }
      }
      c.resize(at + static_cast<size_t>(out - base));
      c += ")] TJ\n";
    }
  }

 private:
  TCanvasMatrix ScaledE(const TCanvasMatrix& m) const {
    return {m.xx * k_, m.yx * k_, m.xy * k_, m.yy * k_, m.x0 * k_, m.y0 * k_};
  }
  // The content stream outside a text object, after the Q left pending (if any).
  std::string& Out() {
    if (inText_) {
      w_.Content += "ET\n";
      inText_ = false;
      haveTlm_ = false;
    }
    if (pendingQ_) {
      pendingQ_ = false;
      w_.Content += "Q\n";
    }
    return w_.Content;
  }
  // The content stream inside a text object: one stays open across text runs while nothing
  // else is drawn.
  std::string& OutText() {
    if (pendingQ_) Out();
    if (!inText_) {
      w_.Content += "BT\n";
      inText_ = true;
    }
    return w_.Content;
  }
  void Map(double x, double y, double& ex, double& ey) const {
    const TCanvasMatrix& e = s_.E;
    ex = e.xx * x + e.xy * y + e.x0;
    ey = e.yx * x + e.yy * y + e.y0;
  }
  void AddMove(double ex, double ey) {
    path_.push_back({'m', {ex, ey}});
    hasCurrent_ = true;
    curX_ = startX_ = ex;
    curY_ = startY_ = ey;
  }
  void AddLine(double ex, double ey) {
    if (!hasCurrent_) {
      AddMove(ex, ey);
      return;
    }
    path_.push_back({'l', {ex, ey}});
    curX_ = ex;
    curY_ = ey;
  }

  void SetColor(std::string& c, double* emitted, const char* op) {
    if (emitted[0] == s_.Color[0] && emitted[1] == s_.Color[1] && emitted[2] == s_.Color[2]) return;
    for (int i = 0; i < 3; ++i) {
      emitted[i] = s_.Color[i];
      AppendPdfNumber(c, s_.Color[i], 4);
      if (i < 2) c += ' ';
    }
    c += op;
  }
  void SetStrokeStyle(double scale) {
    std::string& c = Out();
    const double width = s_.LineWidth * scale;
    if (width != emitted_.LineWidth) {
      emitted_.LineWidth = width;
      AppendPdfNumber(c, width, 3);
      c += " w\n";
    }
    std::string dash = "[";
    for (size_t i = 0; i < s_.Dash.size(); ++i) {
      if (i) dash += ' ';
      AppendPdfNumber(dash, s_.Dash[i] * scale, 3);
    }
    dash += "] ";
    AppendPdfNumber(dash, s_.DashOffset * scale, 3);
    dash += " d";
    if (dash != emitted_.Dash) {
      emitted_.Dash = dash;
      c += dash;
      c += '\n';
    }
  }

  // The path in content units, or through inv (into user space) when given.
  void WritePath(const TCanvasMatrix* inv, std::string& c) {
    auto point = [&](double x, double y) {
      if (inv) {
        const double ux = inv->xx * x + inv->xy * y + inv->x0;
        y = inv->yx * x + inv->yy * y + inv->y0;
        x = ux;
      }
      AppendPdfNumber(c, x, 3);
      c += ' ';
      AppendPdfNumber(c, y, 3);
    };
    for (const TPdfPathOp& op : path_) {
      switch (op.Op) {
        case 'm':
        case 'l':
          point(op.V[0], op.V[1]);
          c += op.Op == 'm' ? " m\n" : " l\n";
          break;
        case 'c':
          point(op.V[0], op.V[1]);
          c += ' ';
          point(op.V[2], op.V[3]);
          c += ' ';
          point(op.V[4], op.V[5]);
          c += " c\n";
          break;
        case 'h':
          c += "h\n";
          break;
        case 'r':
          if (inv) {
            const double x = op.V[0], y = op.V[1], w = op.V[2], h = op.V[3];
            point(x, y);
            c += " m\n";
            point(x + w, y);
            c += " l\n";
            point(x + w, y + h);
            c += " l\n";
            point(x, y + h);
            c += " l\nh\n";
          } else {
            for (int k = 0; k < 4; ++k) {
              AppendPdfNumber(c, op.V[k], 3);
              c += ' ';
            }
            c += "re\n";
          }
          break;
        default:
          break;
      }
    }
  }

  static bool SamePath(const std::vector<TPdfPathOp>& a, const std::vector<TPdfPathOp>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].Op != b[i].Op) return false;
      for (int k = 0; k < 6; ++k)
        if (!(a[i].V[k] == b[i].V[k])) return false;
    }
    return true;
  }

  TPdfWriter::Impl& w_;
  double k_;
  TPdfCanvasState s_;
  std::vector<TPdfCanvasState> stack_;
  TPdfEmitted emitted_;
  std::vector<TPdfEmitted> emittedStack_;
  std::vector<TPdfPathOp> path_;
  std::string clipText_;
  // The path clipText_ was written for (empty: none yet).
  std::vector<TPdfPathOp> clipPath_;
  bool clipEvenOdd_ = false;
  // A Q not yet written, the clip its q held, and the content's state inside and after it.
  bool pendingQ_ = false;
  // A text object is open; the text line matrix as the reader computes it.
  bool inText_ = false;
  bool haveTlm_ = false;
  TCanvasMatrix tlm_;
  std::string pendingClip_;
  TPdfEmitted pendingInner_;
  TPdfEmitted pendingOuter_;
  bool hasCurrent_ = false;
  double curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;
};

uint32_t TPdfWriter::Impl::SizeFor(uint32_t font, double em) {
  auto [it, added] = SizeByEm.try_emplace({font, em}, static_cast<uint32_t>(Sizes.size()));
  if (added) {
    auto size = std::make_unique<TPdfFontSize>();
    size->Font = font;
    size->Object = Reserve();
    size->Resource = "F" + std::to_string(Sizes.size() + 1);
    size->Widths.assign(Fonts[font]->Info.GlyphCount, std::nan(""));
    Fonts[font]->Sizes.push_back(it->second);
    Sizes.push_back(std::move(size));
  }
  if (std::find(PageFonts.begin(), PageFonts.end(), it->second) == PageFonts.end())
    PageFonts.push_back(it->second);
  return it->second;
}

uint32_t TPdfWriter::Impl::FontFor(TPrintFace& face) {
  auto [it, added] = FontByFace.try_emplace(&face, static_cast<uint32_t>(Fonts.size()));
  if (!added) return it->second;
  auto font = std::make_unique<TPdfFont>();
  font->Face = &face;
  if (!ReadPdfFontInfo(face.Bytes, face.Index, font->Info, font->Error) && font->Error.empty())
    font->Error = "the font cannot be read";
  font->ShortCodes = font->Info.GlyphCount <= 0x8000;
  font->Used.assign(font->Info.GlyphCount, 0);
  font->Widths.resize(font->Info.GlyphCount);
  for (uint32_t g = 0; g < font->Info.GlyphCount; ++g) font->Widths[g] = PdfGlyphWidth(font->Info, g);
  font->Text.assign(font->Info.GlyphCount, 0);
  Fonts.push_back(std::move(font));
  return it->second;
}

uint32_t TPdfWriter::Impl::ImageFor(const TCanvasImage& image, bool smooth) {
  const TPdfImageKey key{PdfHashPixels(image), image.Width, image.Height, image.HasAlpha, smooth};
  auto [it, added] = Images.try_emplace(key, 0);
  if (added) {
    const size_t n = image.Pixels.size();
    std::string rgb(n * 3, '\0');
    std::string alpha(image.HasAlpha ? n : 0, '\0');
    for (size_t i = 0; i < n; ++i) {
      const uint32_t p = image.Pixels[i];
      uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (image.HasAlpha) {
        const uint32_t a = p >> 24;
        alpha[i] = static_cast<char>(a);
        // Back from premultiplied colour.
        if (a == 0) {
          r = g = b = 0;
        } else if (a < 255) {
          r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
          g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
          b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
        }
      }
      rgb[i * 3] = static_cast<char>(r);
      rgb[i * 3 + 1] = static_cast<char>(g);
      rgb[i * 3 + 2] = static_cast<char>(b);
    }
    std::string common = " /Type /XObject /Subtype /Image /Width ";
    PdfAppendUnsigned(common, static_cast<uint64_t>(image.Width));
    common += " /Height ";
    PdfAppendUnsigned(common, static_cast<uint64_t>(image.Height));
    common += " /BitsPerComponent 8";
    if (smooth) common += " /Interpolate true";
    uint32_t mask = 0;
    if (image.HasAlpha) {
      mask = Reserve();
      WriteStream(mask, alpha.data(), alpha.size(), common + " /ColorSpace /DeviceGray");
    }
    const uint32_t object = Reserve();
    std::string extra = common + " /ColorSpace /DeviceRGB";
    if (mask) {
      extra += " /SMask ";
      PdfAppendUnsigned(extra, mask);
      extra += " 0 R";
    }
    WriteStream(object, rgb.data(), rgb.size(), extra);
    it->second = object;
    ImageNames[object] = static_cast<uint32_t>(ImageNames.size() + 1);
  }
  if (std::find(PageImages.begin(), PageImages.end(), it->second) == PageImages.end())
    PageImages.push_back(it->second);
  return it->second;
}

// The encoding of the faces with short codes: one byte 00-7F for CIDs 0-127, two bytes
// 8000-FFFF for CIDs 0-32767 (each range varying in its last byte only, as readers expect).
void TPdfWriter::Impl::WriteShortCMap() {
  ShortCMap = Reserve();
  std::string m =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
      "/CMapName /Quorvane-Short def\n/CMapType 1 def\n"
      "2 begincodespacerange\n<00> <7F>\n<8000> <FFFF>\nendcodespacerange\n"
      "1 begincidrange\n<00> <7F> 0\nendcidrange\n";
  for (uint32_t block = 0; block < 128; block += 64) {
    m += "64 begincidrange\n";
    for (uint32_t high = block; high < block + 64; ++high) {
      m += '<';
      PdfAppendHex4(m, (0x80 + high) << 8);
      m += "> <";
      PdfAppendHex4(m, ((0x80 + high) << 8) | 0xFF);
      m += "> ";
      PdfAppendUnsigned(m, high << 8);
      m += '\n';
    }
    m += "endcidrange\n";
  }
  m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  WriteStream(ShortCMap, m.data(), m.size(),
              " /Type /CMap /CMapName /Quorvane-Short /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (Identity) /Supplement 0 >>");
}

// Writes a font's objects; the reason when it cannot be embedded.
std::string TPdfWriter::Impl::WriteFont(TPdfFont& font, uint32_t index) {
  if (!font.Error.empty()) return font.Error;
  const TPdfFontInfo& info = font.Info;
  std::vector<uint32_t> used = font.UsedList;
  std::sort(used.begin(), used.end());
  std::vector<uint8_t> file;
  std::string error;
  const bool cff = info.Cff;
  if (cff ? !ExtractFontFace(font.Face->Bytes, font.Face->Index, file, error)
          : !SubsetTrueTypeFont(font.Face->Bytes, font.Face->Index, used, file, error))
    return error;
  // The subset's tag: six capitals from the font's number and its glyphs.
  std::string name;
  if (!cff) {
    uint64_t h = 0xCBF29CE484222325ull ^ index;
    for (uint32_t g : used) h = (h ^ g) * 0x100000001B3ull;
    for (int i = 0; i < 6; ++i, h /= 26) name += static_cast<char>('A' + h % 26);
    name += '+';
  }
  name += info.PostScriptName.empty() ? "Font" + std::to_string(index + 1) : info.PostScriptName;
  const double unit = 1000.0 / info.UnitsPerEm;
  auto scaled = [&](std::string& out, double v) { AppendPdfNumber(out, std::round(v * unit), 0); };

  const uint32_t descriptor = Reserve(), fontFile = Reserve(), toUnicode = Reserve();
  std::string d;
  if (font.ShortCodes && !ShortCMap) WriteShortCMap();
  for (const uint32_t s : font.Sizes) {
    TPdfFontSize& size = *Sizes[s];
    const uint32_t cid = Reserve();
    BeginObject(size.Object);
    d = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
        " /Encoding ";
    if (font.ShortCodes) {
      PdfAppendUnsigned(d, ShortCMap);
      d += " 0 R";
    } else {
      d += "/Identity-H";
    }
    d += " /DescendantFonts [";
    PdfAppendUnsigned(d, cid);
    d += " 0 R] /ToUnicode ";
    PdfAppendUnsigned(d, toUnicode);
    d += " 0 R >>";
    Write(d);
    EndObject();

    BeginObject(cid);
    d = cff ? "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /"
            : "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /";
    d += name;
    d += " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    PdfAppendUnsigned(d, descriptor);
    d += " 0 R";
    if (!cff) d += " /CIDToGIDMap /Identity";
    d += " /W [";
    std::sort(size.Used.begin(), size.Used.end());
    for (size_t i = 0; i < size.Used.size();) {
      size_t j = i + 1;
      while (j < size.Used.size() && size.Used[j] == size.Used[j - 1] + 1) ++j;
      PdfAppendUnsigned(d, size.Used[i]);
      d += " [";
      for (size_t k = i; k < j; ++k) {
        if (k > i) d += ' ';
        AppendPdfNumber(d, size.Widths[size.Used[k]], 3);
      }
      d += "] ";
      i = j;
    }
    d += "] >>";
    Write(d);
    EndObject();
  }

  BeginObject(descriptor);
  uint32_t flags = 4;
  if (info.FixedPitch) flags |= 1;
  if (info.Italic || info.ItalicAngle != 0) flags |= 64;
  d = "<< /Type /FontDescriptor /FontName /" + name;
  d += " /Flags ";
  PdfAppendUnsigned(d, flags);
  d += " /FontBBox [";
  for (const int16_t edge : {info.XMin, info.YMin, info.XMax, info.YMax}) {
    if (d.back() != '[') d += ' ';
    scaled(d, edge);
  }
  d += "] /ItalicAngle ";
  AppendPdfNumber(d, info.ItalicAngle, 2);
  const std::pair<const char*, int16_t> heights[] = {
      {" /Ascent ", info.Ascent}, {" /Descent ", info.Descent}, {" /CapHeight ", info.CapHeight}};
  for (const auto& [key, value] : heights) {
    d += key;
    scaled(d, value);
  }
  d += " /StemV ";
  AppendPdfNumber(d, std::round(10 + 220.0 * (std::max<int>(info.Weight, 50) - 50) / 900.0), 0);
  d += cff ? " /FontFile3 " : " /FontFile2 ";
  PdfAppendUnsigned(d, fontFile);
  d += " 0 R >>";
  Write(d);
  EndObject();

  if (cff) {
    WriteStream(fontFile, file.data(), file.size(), " /Subtype /OpenType");
  } else {
    std::string extra = " /Length1 ";
    PdfAppendUnsigned(extra, file.size());
    WriteStream(fontFile, file.data(), file.size(), extra);
  }

  // Each glyph to the text it first stood for.
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n";
  cmap += font.ShortCodes ? "2 begincodespacerange\n<00> <7F>\n<8000> <FFFF>\nendcodespacerange\n"
                          : "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<uint32_t> mapped;
  for (uint32_t g : used) {
    const char32_t ch = font.Text[g];
    if (ch != 0 && ch <= 0x10FFFF && !(ch >= 0xD800 && ch < 0xE000) && g <= 0xFFFF) mapped.push_back(g);
  }
  for (size_t i = 0; i < mapped.size(); i += 100) {
    const size_t n = std::min<size_t>(100, mapped.size() - i);
    PdfAppendUnsigned(cmap, n);
    cmap += " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      const char32_t ch = font.Text[mapped[k]];
      cmap += '<';
      if (font.ShortCodes && mapped[k] < 0x80) {
        PdfAppendHex4(cmap, mapped[k]);
        cmap.erase(cmap.size() - 4, 2);
      } else {
        PdfAppendHex4(cmap, font.ShortCodes ? mapped[k] | 0x8000 : mapped[k]);
      }
      cmap += "> <";
      PdfAppendUtf16Hex(cmap, ch);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  WriteStream(toUnicode, cmap.data(), cmap.size(), "");
  return {};
}

TPdfWriter::TPdfWriter() : m_(std::make_unique<Impl>()) {}
TPdfWriter::~TPdfWriter() = default;

void TPdfWriter::SetCompressionLevel(int level) {
  m_->Level = std::clamp(level, 0, 9);
}

uint64_t TPdfWriter::Size() const {
  return m_->Offset;
}

bool TPdfWriter::Open(const std::string& path, const std::string& title, std::string& error) {
  Close();
  m_->File = std::fopen(path.c_str(), "wb");
  if (!m_->File) {
    error = "cannot create \"" + path + "\"";
    return false;
  }
  std::setvbuf(m_->File, nullptr, _IOFBF, 1 << 16);
  m_->Title = title;
  m_->Offsets.assign(1, 0);
  m_->Reserve();  // 1: the catalogue
  m_->PagesObject = m_->Reserve();
  m_->Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  return true;
}

IPageCanvas& TPdfWriter::BeginPage(double width, double height, int dpi) {
  if (m_->Canvas) EndPage();
  m_->PageWidth = width;
  m_->PageHeight = height;
  m_->Dpi = dpi > 0 ? dpi : 72;
  m_->Content.clear();
  m_->PageFonts.clear();
  m_->LastFace = nullptr;
  m_->PageImages.clear();
  const double s = 72.0 / m_->Dpi;
  AppendPdfNumber(m_->Content, s, 6);
  m_->Content += " 0 0 ";
  AppendPdfNumber(m_->Content, -s, 6);
  m_->Content += " 0 ";
  AppendPdfNumber(m_->Content, height, 3);
  m_->Content += " cm\n";
  m_->Canvas = std::make_unique<TPdfCanvas>(*m_, m_->Dpi / 72.0);
  return *m_->Canvas;
}

void TPdfWriter::Impl::WritePendingPage() {
  if (!Packer.Busy()) return;
  if (!Packer.Take(Packed)) Failed = true;
  if (Failed) return;
  WritePackedStream(PendingContents, "");
  BeginObject(PendingPage);
  Write(PendingDict);
  EndObject();
}

void TPdfWriter::EndPage() {
  Impl& m = *m_;
  if (!m.Canvas) return;
  m.Canvas->Finish();
  m.Canvas.reset();
  // The page before goes out first: the packer holds one page at a time.
  m.WritePendingPage();
  const uint32_t contents = m.Reserve();
  const uint32_t page = m.Reserve();
  m.Pages.push_back(page);
  std::string& d = m.PendingDict;
  d = "<< /Type /Page /Parent ";
  PdfAppendUnsigned(d, m.PagesObject);
  d += " 0 R /MediaBox [0 0 ";
  AppendPdfNumber(d, m.PageWidth, 3);
  d += ' ';
  AppendPdfNumber(d, m.PageHeight, 3);
  d += "] /Contents ";
  PdfAppendUnsigned(d, contents);
  d += " 0 R /Resources <<";
  if (!m.PageFonts.empty()) {
    d += " /Font <<";
    for (uint32_t f : m.PageFonts) {
      d += " /";
      d += m.Sizes[f]->Resource;
      d += ' ';
      PdfAppendUnsigned(d, m.Sizes[f]->Object);
      d += " 0 R";
    }
    d += " >>";
  }
  if (!m.PageImages.empty()) {
    d += " /XObject <<";
    for (uint32_t object : m.PageImages) {
      d += " /I";
      PdfAppendUnsigned(d, m.ImageNames[object]);
      d += ' ';
      PdfAppendUnsigned(d, object);
      d += " 0 R";
    }
    d += " >>";
  }
  d += " >> >>";
  m.PendingContents = contents;
  m.PendingPage = page;
  // The content buffer goes to the packer and the one it packed before comes back for the
  // next page; without a thread the page is packed and written here.
  if (!m.Packer.Start(m.Content, m.Level)) {
    m.WriteStream(contents, m.Content.data(), m.Content.size(), "");
    m.BeginObject(page);
    m.Write(d);
    m.EndObject();
  }
}

bool TPdfWriter::Finish(std::string& error) {
  Impl& m = *m_;
  if (!m.File) {
    error = "the PDF file is not open";
    return false;
  }
  EndPage();
  m.WritePendingPage();
  for (size_t i = 0; i < m.Fonts.size(); ++i) {
    const std::string why = m.WriteFont(*m.Fonts[i], static_cast<uint32_t>(i));
    if (!why.empty()) {
      error = "a font cannot be embedded in the PDF file: " + why;
      Close();
      return false;
    }
  }
  std::string d;
  m.BeginObject(m.PagesObject);
  d = "<< /Type /Pages /Count ";
  PdfAppendUnsigned(d, m.Pages.size());
  d += " /Kids [";
  for (size_t i = 0; i < m.Pages.size(); ++i) {
    if (i) d += ' ';
    PdfAppendUnsigned(d, m.Pages[i]);
    d += " 0 R";
  }
  d += "] >>";
  m.Write(d);
  m.EndObject();
  m.BeginObject(1);
  d = "<< /Type /Catalog /Pages ";
  PdfAppendUnsigned(d, m.PagesObject);
  d += " 0 R >>";
  m.Write(d);
  m.EndObject();
  const uint32_t info = m.Reserve();
  m.BeginObject(info);
  d = "<< /Producer (Quorvane)";
  if (!m.Title.empty()) {
    d += " /Title ";
    PdfAppendTextString(d, m.Title);
  }
  d += " >>";
  m.Write(d);
  m.EndObject();

  const uint64_t xref = m.Offset;
  d = "xref\n0 ";
  PdfAppendUnsigned(d, m.Offsets.size());
  d += "\n0000000000 65535 f \n";
  for (size_t n = 1; n < m.Offsets.size(); ++n) {
    std::string number;
    PdfAppendUnsigned(number, m.Offsets[n]);
    d.append(10 - std::min<size_t>(10, number.size()), '0');
    d += number;
    d += " 00000 n \n";
  }
  d += "trailer\n<< /Size ";
  PdfAppendUnsigned(d, m.Offsets.size());
  d += " /Root 1 0 R /Info ";
  PdfAppendUnsigned(d, info);
  d += " 0 R >>\nstartxref\n";
  PdfAppendUnsigned(d, xref);
  d += "\n%%EOF\n";
  m.Write(d);
  const bool flushed = std::fflush(m.File) == 0;
  const bool closed = std::fclose(m.File) == 0;
  m.File = nullptr;
  if (m.Failed || !flushed || !closed) {
    error = "the PDF file could not be written";
    return false;
  }
  return true;
}

void TPdfWriter::Close() {
  Impl& m = *m_;
  m.Canvas.reset();
  // A page being packed is waited for and dropped.
  if (m.Packer.Busy()) m.Packer.Take(m.Packed);
  if (m.File) std::fclose(m.File);
  m.File = nullptr;
  m.Failed = false;
  m.Offset = 0;
  m.Pages.clear();
  m.Fonts.clear();
  m.FontByFace.clear();
  m.LastFace = nullptr;
  m.Sizes.clear();
  m.SizeByEm.clear();
  m.Images.clear();
  m.ImageNames.clear();
  m.ShortCMap = 0;
}

}  // namespace qv::print::detail
