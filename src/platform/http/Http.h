// HTTP GET over libcurl: one request at a time per call, the body handed to a receiver in
// blocks as it arrives.
//
// A request to "https://" is verified against the system's certificate store and follows
// redirects only to "https://"; a plain "http://" request (addresses taken from documents)
// follows redirects to http or https. Every failure before the body starts (no name, no
// connection, a refused or unverifiable certificate, a time-out, an error status, a
// redirect to another scheme) is a connection failure; a failure after the body started is
// a lost connection, which the caller may resume with a range request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qv::platform::http {

// The access types, tried in this order: the proxy the environment names (http_proxy,
// https_proxy, no_proxy), else none; then always direct.
enum TAccessType : uint8_t {
  atEnvironmentProxy = 0,
  atDirect = 1,
};

struct THttpRequest {
  std::string Url;             // "https://host/path" or "http://host/path"
  std::string UserAgent;
  int64_t ResumeFrom = 0;      // above 0: a range request from this byte
  uint8_t Access = atEnvironmentProxy;
  int32_t ConnectTimeoutMs = 30000;
  int32_t LowSpeedSeconds = 30;  // fewer than one byte a second for this long ends it
  // Asked while the transfer waits for the network (a few times a second); false stops it.
  std::function<bool()> KeepGoing;
};

class IHttpReceiver {
 public:
  virtual ~IHttpReceiver() = default;
  // The response starts: the whole entity's length (-1 unknown) and the byte the body
  // starts at (ResumeFrom for a partial answer, else 0). False stops the transfer.
  virtual bool Start(int64_t totalLength, int64_t startOffset) = 0;
  // A block of the body. False stops the transfer.
  virtual bool Data(const char* bytes, size_t count) = 0;
};

enum class THttpOutcome : uint8_t {
  Complete,        // the whole body was received
  NoConnection,    // nothing received: see above
  ConnectionLost,  // the body started and the connection failed
  Stopped,         // the receiver said stop
};

class IHttpTransport {
 public:
  virtual ~IHttpTransport() = default;
  virtual THttpOutcome Get(const THttpRequest& request, IHttpReceiver& receiver) = 0;
};

// The libcurl transport (one per process, safe to use from any thread).
IHttpTransport& CurlTransport();

// A host name as a setting may give it: letters, digits, "-", "." and an optional ":port";
// nothing that would change the address's meaning ("/", "@", "?", "#", spaces, controls).
bool IsPlainHostName(const std::string& host);
// The address of host and path: scheme, host, one "/", the path with spaces and
// characters outside printable ASCII percent-encoded. Empty for a host that is not plain
// or a path holding control characters.
std::string BuildUrl(bool https, const std::string& host, const std::string& path);

}  // namespace qv::platform::http
