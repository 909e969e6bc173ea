// The libcurl transport against servers on the loopback device: statuses, lengths, range
// requests, dropped connections, redirects, the environment's proxy and an unverifiable
// certificate.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/http/Http.h"

namespace qv::platform::http {
namespace {

// Answers each connection (up to the count) with the handler, given the request's head.
class TLoopbackServer {
 public:
  using THandler = std::function<void(int fd, const std::string& head)>;
  // Binding with port 0 lets the kernel choose a free port, and getsockname reads it back for Url.
  // The socket listens before the thread starts, so a client may connect as soon as the
  // constructor returns. The handler runs on the server's thread, one connection after another.
  TLoopbackServer(int connections, THandler handler) : handler_(std::move(handler)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      std::abort();
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, connections] {
      for (int i = 0; i < connections; ++i) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept ends the thread; this is also how the destructor gets it out of a wait
        // for a connection that does not come.
        if (fd < 0) return;
        handler_(fd, ReadHead(fd));
        ::close(fd);
      }
    });
  }
  // The shutdown wakes a blocked accept, without which the join would hang when fewer clients came
  // than the count. The descriptor is closed only after the join, so its number cannot be reused
  // while the thread still holds it.
  ~TLoopbackServer() {
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  std::string Url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Reads one byte at a time so that nothing behind the blank line is consumed. A closed
  // connection, a read error or 16384 bytes also end it, and what has arrived so far is returned.
  static std::string ReadHead(int fd) {
    std::string head;
    char c;
    while (head.size() < 16384 && ::read(fd, &c, 1) == 1) {
      head += c;
      if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    return head;
  }
  // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns writing to a client
  // that has hung up into an error return instead of a SIGPIPE that would end the test program.
  static void Send(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  int listen_ = -1;
  int port_ = 0;
  THandler handler_;
  std::thread thread_;
};

// Accepts whatever the transport delivers by returning true from both calls. Started stays empty
// until Start is called, so a test can tell an answer without a body from one that was never
// passed on.
class TCollect : public IHttpReceiver {
 public:
  std::optional<std::pair<int64_t, int64_t>> Started;
  std::string Body;
  bool Start(int64_t total, int64_t start) override {
    Started = {total, start};
    return true;
  }
  bool Data(const char* bytes, size_t count) override {
    Body.append(bytes, count);
    return true;
  }
};

THttpRequest Request(const std::string& url) {
  THttpRequest r;
  r.Url = url;
  // The first test looks for this exact text in the head the server received.
  r.UserAgent = "Quorvane Word Processor";
  // Direct access keeps a proxy set on the machine from carrying off the loopback requests; the
  // proxy test overrides it.
  r.Access = atDirect;
  r.ConnectTimeoutMs = 5000;
  r.LowSpeedSeconds = 5;
  return r;
}

// Each Get takes one of the server's four connections, since the replies all close theirs. A
// further request here needs a higher count.
TEST(HttpCurl, StatusesLengthsAndRanges) {
  std::string head;
  TLoopbackServer server(4, [&head](int fd, const std::string& h) {
    head = h;
    if (h.find("GET /missing") == 0) {
      // An error status counts as NoConnection and Start is not called, so the three bytes of the
      // error page never reach the receiver.
      TLoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\nConnection: close\r\n\r\nno!");
    } else if (h.find("Range: bytes=4-") != std::string::npos) {
      // The part is 6 bytes long, but the total comes from behind the slash in Content-Range.
      // Started is therefore {10, 4}: the whole size and the offset, not the length of this
      // answer.
      TLoopbackServer::Send(fd, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-9/10\r\nContent-Length: 6\r\n"
                                "Connection: close\r\n\r\n456789");
    } else if (h.find("GET /drop") == 0) {
      // Ten bytes are promised and four sent before the close. The outcome is ConnectionLost
      // instead of NoConnection, and the four bytes have already been handed over, which is what
      // makes resuming possible.
      TLoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123");
    } else {
      TLoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123456789");
    }
  });
  TCollect whole;
  EXPECT_EQ(CurlTransport().Get(Request(server.Url("/file")), whole), THttpOutcome::Complete);
  EXPECT_EQ(whole.Body, "0123456789");
  EXPECT_EQ(whole.Started, (std::pair<int64_t, int64_t>{10, 0}));
  // head holds only the latest request, so this has to be checked before the next Get overwrites
  // it.
  EXPECT_NE(head.find("User-Agent: Quorvane Word Processor\r\n"), std::string::npos);

  TCollect missing;
  EXPECT_EQ(CurlTransport().Get(Request(server.Url("/missing")), missing), THttpOutcome::NoConnection);
  EXPECT_FALSE(missing.Started);

  THttpRequest resumed = Request(server.Url("/file"));
  resumed.ResumeFrom = 4;
  TCollect rest;
  EXPECT_EQ(CurlTransport().Get(resumed, rest), THttpOutcome::Complete);
  EXPECT_EQ(rest.Body, "456789");
  EXPECT_EQ(rest.Started, (std::pair<int64_t, int64_t>{10, 4}));

  TCollect dropped;
  EXPECT_EQ(CurlTransport().Get(Request(server.Url("/drop")), dropped), THttpOutcome::ConnectionLost);
  EXPECT_EQ(dropped.Body, "0123");
}

// A loopback port where nothing listens.
int ClosedLoopbackPort() {
  // The socket is bound to get a free number but never listens, so a connection to that port is
  // refused at once instead of running into the connect timeout.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    std::abort();
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST(HttpCurl, RedirectsStayOnWebSchemesAndTheProxyComesFromTheEnvironment) {
  // Two connections are enough: the redirect and the direct request. The one sent through the
  // proxy does not get here.
  TLoopbackServer server(2, [](int fd, const std::string& head) {
    // The space after the path makes this match /r alone and not a longer path beginning with it.
    if (head.find("GET /r ") == 0)
      TLoopbackServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n"
                                "Connection: close\r\n\r\n");
    else
      TLoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  TCollect c;
  // The redirect to a file address is not followed. The outcome is a failure and the body stays
  // empty, so nothing of a local file is passed on as if it had been downloaded.
  EXPECT_EQ(CurlTransport().Get(Request(server.Url("/r")), c), THttpOutcome::NoConnection);
  EXPECT_EQ(c.Body, "");

  // A proxy that refuses: the environment's type fails, the direct one reaches the server.
  const char* old = std::getenv("http_proxy");
  // The values are copied because a later setenv or unsetenv may invalidate the pointer getenv
  // returned.
  const std::string kept = old ? old : "";
  const char* oldNo = std::getenv("no_proxy");
  const std::string keptNo = oldNo ? oldNo : "";
  const char* oldNoUpper = std::getenv("NO_PROXY");
  const std::string keptNoUpper = oldNoUpper ? oldNoUpper : "";
  ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort())).c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  THttpRequest viaProxy = Request(server.Url("/ok"));
  viaProxy.Access = atEnvironmentProxy;
  TCollect p;
  const THttpOutcome proxied = CurlTransport().Get(viaProxy, p);
  viaProxy.Access = atDirect;
  TCollect d;
  const THttpOutcome direct = CurlTransport().Get(viaProxy, d);
  // The environment belongs to the whole process, so it is put back before the checks. The
  // exception lists were removed above and need setting again only if they existed.
  if (old) ::setenv("http_proxy", kept.c_str(), 1); else ::unsetenv("http_proxy");
  if (oldNo) ::setenv("no_proxy", keptNo.c_str(), 1);
  if (oldNoUpper) ::setenv("NO_PROXY", keptNoUpper.c_str(), 1);
  EXPECT_EQ(proxied, THttpOutcome::NoConnection);
  EXPECT_EQ(direct, THttpOutcome::Complete);
  EXPECT_EQ(d.Body, "ok");
}

// A stop asked for while the server is silent ends the transfer without waiting for it.
TEST(HttpCurl, AStopEndsATransferWhileTheServerIsSilent) {
  // Keeps the handler from answering or closing. It is atomic because the server's thread polls it
  // while this thread sets it.
  std::atomic<bool> done{false};
  TLoopbackServer server(1, [&done](int, const std::string&) {
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  THttpRequest r = Request(server.Url("/silent"));
  // With a low-speed limit of 60 seconds, ending within the 20 checked below can only be the work
  // of KeepGoing, which turns false after 200 ms.
  r.LowSpeedSeconds = 60;
  const auto start = std::chrono::steady_clock::now();
  r.KeepGoing = [start] { return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200); };
  TCollect c;
  EXPECT_EQ(CurlTransport().Get(r, c), THttpOutcome::Stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // Must come before the server's destructor, whose join would otherwise wait for the handler
  // forever.
  done = true;
}

// A self-signed certificate made for the test.
struct TTestCertificate {
  EVP_PKEY* Key = nullptr;
  X509* Certificate = nullptr;
  // Makes a P-256 key and a certificate valid for an hour from now. Subject and issuer are the
  // same name and the signature is made with the certificate's own key, so it chains to no
  // certificate authority the client knows.
  TTestCertificate() {
    Key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    Certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(Certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(Certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(Certificate), 3600);
    X509_set_pubkey(Certificate, Key);
    X509_NAME* name = X509_get_subject_name(Certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(Certificate, name);
    X509_sign(Certificate, Key, EVP_sha256());
  }
  // The TLS context takes references of its own to both objects, so it does not matter whether it
  // or this struct is released first.
  ~TTestCertificate() {
    X509_free(Certificate);
    EVP_PKEY_free(Key);
  }
};

TEST(HttpCurl, ACertificateThatDoesNotVerifyIsAConnectionFailure) {
  TTestCertificate certificate;
  ASSERT_NE(certificate.Key, nullptr);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  ASSERT_EQ(SSL_CTX_use_certificate(context, certificate.Certificate), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey(context, certificate.Key), 1);
  bool served = false;
  // The server speaks TLS from the first byte.
  int sv = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // The address is bound and listening before the thread exists, so the client's connection waits
  // in the queue even if accept is called late.
  ASSERT_EQ(::bind(sv, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(sv, 1), 0);
  ASSERT_EQ(::getsockname(sv, reinterpret_cast<sockaddr*>(&a), &size), 0);
  std::thread server([&] {
    const int fd = ::accept4(sv, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    // SSL_accept returns 1 only for a completed handshake. A client that rejects the certificate
    // breaks off before that, so served stays false and no reply is written.
    if (SSL_accept(ssl) == 1) {
      served = true;
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      // Leaves out the array's terminating zero, which would be a byte beyond the announced
      // length.
      SSL_write(ssl, reply, sizeof reply - 1);
    }
    SSL_free(ssl);
    ::close(fd);
  });
  TCollect c;
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/update_quorvane_en.txt";
  EXPECT_EQ(CurlTransport().Get(Request(url), c), THttpOutcome::NoConnection);
  // The thread uses the context and writes served, so it has to end before the context is freed
  // and the flag is read.
  server.join();
  ::close(sv);
  SSL_CTX_free(context);
  EXPECT_FALSE(served);
  EXPECT_EQ(c.Body, "");
}

// The flag picks https or http, a missing slash before the path is added and a space becomes %20.
// An empty result means the address was refused.
TEST(HttpCurl, AddressesAreBuiltFromPlainHostsOnly) {
  EXPECT_EQ(BuildUrl(true, "updates.example", "/a/b.txt"), "https://updates.example/a/b.txt");
  EXPECT_EQ(BuildUrl(false, "h:81", "a b"), "http://h:81/a%20b");
  // These hosts would shift the parts of the address, as an @ turns the text before it into a user
  // name, or they carry a malformed port. They are refused, not escaped.
  for (const char* host : {"", "a@b", "a/b", "a b", ".a", "a:", "a:123456", "a?b", "a#b"})
    EXPECT_EQ(BuildUrl(true, host, "x"), "") << host;
  // A control character in the path refuses the whole address, while the space above is merely
  // encoded.
  EXPECT_EQ(BuildUrl(true, "h", "a\rb"), "");
}

}  // namespace
}  // namespace qv::platform::http
