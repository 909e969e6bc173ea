// The transport over the system's transfer library, opened at run time on the first request
// (linked, it and the libraries it brings would load at every start). The only file that
// includes its headers.
#define CURL_DISABLE_TYPECHECK  // the calls go through looked-up pointers, not the macros
#include <curl/curl.h>
#include <dlfcn.h>

#include <cctype>
#include <cstdio>

#include "platform/http/Http.h"

namespace qv::platform::http {

namespace {

// The library's functions this file calls, looked up once.
struct TCurlLibrary {
  // True only when each pointer below was found and curl_global_init succeeded; Curl() hands the
  // table out on no other terms.
  bool Loaded = false;
  decltype(&::curl_global_init) GlobalInit = nullptr;
  decltype(&::curl_easy_init) EasyInit = nullptr;
  decltype(&::curl_easy_setopt) EasySetopt = nullptr;
  decltype(&::curl_easy_getinfo) EasyGetinfo = nullptr;
  decltype(&::curl_easy_perform) EasyPerform = nullptr;
  decltype(&::curl_easy_cleanup) EasyCleanup = nullptr;
};

// F is deduced from the field passed in, so the untyped address from dlsym is cast to that
// function's own signature.
template <typename F>
bool BindCurl(void* handle, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(handle, name));
  return function != nullptr;
}

// nullptr when the library or one of its functions is missing (kept open to the end); the
// library is set up once when found.
const TCurlLibrary* Curl() {
  // A static local is initialised once even when several threads arrive together, and the others
  // wait for it. A failed load is remembered too: later calls get nullptr without trying again.
  static const TCurlLibrary library = [] {
    TCurlLibrary l;
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return l;
    // The chain stops at the first name not found, leaving the remaining pointers null.
    l.Loaded = BindCurl(handle, "curl_global_init", l.GlobalInit) && BindCurl(handle, "curl_easy_init", l.EasyInit) &&
               BindCurl(handle, "curl_easy_setopt", l.EasySetopt) &&
               BindCurl(handle, "curl_easy_getinfo", l.EasyGetinfo) &&
               BindCurl(handle, "curl_easy_perform", l.EasyPerform) &&
               BindCurl(handle, "curl_easy_cleanup", l.EasyCleanup);
    if (l.Loaded) l.Loaded = l.GlobalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return l;
  }();
  return library.Loaded ? &library : nullptr;
}

// The state of one Get call. It lives on that call's stack and reaches the callbacks through their
// user pointer, so concurrent calls share none of it.
struct TCurlTransfer {
  const THttpRequest* Request = nullptr;
  IHttpReceiver* Receiver = nullptr;
  CURL* Handle = nullptr;
  // Set just before the receiver's Start; from then on a failed transfer counts as lost rather
  // than never connected.
  bool Started = false;
  bool Refused = false;   // an error status: a connection failure
  bool Stopped = false;   // the receiver said stop
};

// Runs once the final response's headers are in: from the first CurlWrite, or from Get when no
// body came. False means Refused or Stopped has been set.
bool StartBody(TCurlTransfer& t) {
  long status = 0;
  Curl()->EasyGetinfo(t.Handle, CURLINFO_RESPONSE_CODE, &status);
  // Only 200 and 206 carry a usable body; a 204 or a 304 is refused like a 404.
  if (status >= 400 || (status != 200 && status != 206)) {
    t.Refused = true;
    return false;
  }
  curl_off_t length = -1;
  Curl()->EasyGetinfo(t.Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  int64_t start = 0;
  int64_t total = length;
  // A partial answer's length covers only the rest: ResumeFrom 1000 with 500 bytes to come gives
  // start 1000 and total 1500. A server that ignores the range answers 200, and the receiver is
  // told to start again at 0.
  if (status == 206) {
    start = t.Request->ResumeFrom;
    total = length < 0 ? -1 : start + length;
  }
  t.Started = true;
  if (!t.Receiver->Start(total, start)) {
    t.Stopped = true;
    return false;
  }
  return true;
}

// libcurl treats a return value other than the byte count as a write error and ends the transfer,
// so 0 is how a block is refused.
size_t CurlWrite(char* bytes, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TCurlTransfer*>(user);
  const size_t n = size * count;
  if (!t.Started && !StartBody(t)) return 0;
  if (n > 0 && !t.Receiver->Data(bytes, n)) {
    t.Stopped = true;
    return 0;
  }
  return n;
}

// A nonzero return makes libcurl abort. This may happen before the body has started, so Stopped
// can be set while Started is still false.
int CurlProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<TCurlTransfer*>(user);
  if (t.Request->KeepGoing && !t.Request->KeepGoing()) {
    t.Stopped = true;
    return 1;
  }
  return 0;
}

class TCurlTransport final : public IHttpTransport {
 public:
  THttpOutcome Get(const THttpRequest& request, IHttpReceiver& receiver) override {
    const TCurlLibrary* curl = Curl();
    if (!curl) return THttpOutcome::NoConnection;
    // rfind with position 0 tests the prefix alone. The match is case-sensitive, and any other
    // scheme ends as NoConnection before a handle exists.
    const bool https = request.Url.rfind("https://", 0) == 0;
    if (!https && request.Url.rfind("http://", 0) != 0) return THttpOutcome::NoConnection;
    CURL* handle = curl->EasyInit();
    if (!handle) return THttpOutcome::NoConnection;
    TCurlTransfer t;
    t.Request = &request;
    t.Receiver = &receiver;
    t.Handle = handle;
    curl->EasySetopt(handle, CURLOPT_URL, request.Url.c_str());
    curl->EasySetopt(handle, CURLOPT_PROTOCOLS_STR, https ? "https" : "http,https");
    curl->EasySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    // curl_easy_setopt is variadic and reads numeric options as long, hence the L suffixes and the
    // casts below.
    curl->EasySetopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl->EasySetopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl->EasySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to name the host being contacted.
    curl->EasySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for time-outs, which would be unsafe with several threads.
    curl->EasySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl->EasySetopt(handle, CURLOPT_USERAGENT, request.UserAgent.c_str());
    curl->EasySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.ConnectTimeoutMs));
    curl->EasySetopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->EasySetopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.LowSpeedSeconds));
    if (request.Access == atDirect) {
      curl->EasySetopt(handle, CURLOPT_PROXY, "");
      curl->EasySetopt(handle, CURLOPT_NOPROXY, "*");
    }
    // Room enough: the largest int64_t has 19 digits, plus the dash and the terminator.
    char range[32];
    if (request.ResumeFrom > 0) {
      std::snprintf(range, sizeof range, "%lld-", static_cast<long long>(request.ResumeFrom));
      curl->EasySetopt(handle, CURLOPT_RANGE, range);
    }
    curl->EasySetopt(handle, CURLOPT_WRITEFUNCTION, &CurlWrite);
    curl->EasySetopt(handle, CURLOPT_WRITEDATA, &t);
    if (request.KeepGoing) {
      curl->EasySetopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlProgress);
      curl->EasySetopt(handle, CURLOPT_XFERINFODATA, &t);
      // Progress calls are off by default; without this CurlProgress would not run.
      curl->EasySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode code = curl->EasyPerform(handle);
    // An empty body calls no writer: the response starts here.
    if (code == CURLE_OK && !t.Started && !StartBody(t)) {
      curl->EasyCleanup(handle);
      return t.Refused ? THttpOutcome::NoConnection : THttpOutcome::Stopped;
    }
    // StartBody queries the handle, so cleanup has to come after it.
    curl->EasyCleanup(handle);
    if (code == CURLE_OK) return THttpOutcome::Complete;
    // Tested first, because a requested stop also comes back as an error code, whether or not the
    // body had started.
    if (t.Stopped) return THttpOutcome::Stopped;
    if (t.Refused || !t.Started) return THttpOutcome::NoConnection;
    return THttpOutcome::ConnectionLost;
  }
};

}  // namespace

IHttpTransport& CurlTransport() {
  static TCurlTransport transport;
  return transport;
}

bool IsPlainHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  size_t colon = host.find(':');
  const std::string name = host.substr(0, colon);
  if (name.empty() || name.front() == '.' || name.front() == '-') return false;
  // unsigned char matters here: isalnum is undefined for negative values.
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '-' && c != '.') return false;
  if (colon == std::string::npos) return true;
  // A second colon lands in the port and fails the digit test: "a:1:2" gives "1:2".
  const std::string port = host.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  for (unsigned char c : port)
    if (!std::isdigit(c)) return false;
  return true;
}

std::string BuildUrl(bool https, const std::string& host, const std::string& path) {
  if (!IsPlainHostName(host)) return {};
  std::string url = (https ? "https://" : "http://") + host + "/";
  size_t i = 0;
  while (i < path.size() && path[i] == '/') ++i;
  static const char* const kHex = "0123456789ABCDEF";
  for (; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7F) return {};
    if (c == ' ' || c >= 0x80) {
      url += '%';
      // High half first, then low: byte 0xC3 becomes "%C3".
      url += kHex[c >> 4];
      url += kHex[c & 15];
    } else {
      url += static_cast<char>(c);
    }
  }
  return url;
}

}  // namespace qv::platform::http
